# Loudness meter: compliance signals, a cross-check against libebur128 (test-only) and a check
# that metering never allocates.
list(APPEND ENGINE_TEST_SOURCES
    LoudnessMeterTests.cpp
    LoudnessReferenceTests.cpp
    LoudnessAllocationTests.cpp
    LoudnessTestSignals.h)

pkg_check_modules(SONOVEIL_EBUR128 REQUIRED IMPORTED_TARGET libebur128)
list(APPEND ENGINE_TEST_EXTRA_LIBS PkgConfig::SONOVEIL_EBUR128 sonoveil_allocation_counter)
