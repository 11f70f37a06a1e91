# Tests of the SOFA store: the KEMAR set that libmysofa ships, and small sets of clicks that the
# project's generator writes at build time (netCDF-4 needs Python's netCDF4 and numpy).
find_file(SONOVEIL_KEMAR_SOFA MIT_KEMAR_normal_pinna.sofa PATHS /usr/share/libmysofa NO_DEFAULT_PATH REQUIRED)

# The first interpreter that can write netCDF-4: a python3 first on PATH may lack the modules
# that the distribution's own interpreter has.
if(NOT SONOVEIL_FIXTURE_PYTHON)
    find_program(path_python3 python3)
    foreach(candidate IN ITEMS ${path_python3} /usr/bin/python3)
        execute_process(COMMAND ${candidate} -c "import netCDF4, numpy"
                        RESULT_VARIABLE python_check OUTPUT_QUIET ERROR_QUIET)
        if(python_check EQUAL 0)
            set(SONOVEIL_FIXTURE_PYTHON ${candidate} CACHE FILEPATH "Python that writes the SOFA test fixtures")
            break()
        endif()
    endforeach()
    unset(path_python3 CACHE)
    if(NOT SONOVEIL_FIXTURE_PYTHON)
        message(FATAL_ERROR "No python3 with the netCDF4 and numpy modules (python3-netcdf4, python3-numpy)")
    endif()
endif()

set(sofa_fixture_dir ${CMAKE_CURRENT_BINARY_DIR}/sofa_fixtures)
set(sofa_fixture_script ${PROJECT_SOURCE_DIR}/tests/fixtures/make_sofa_fixtures.py)
set(sofa_fixtures)
foreach(name IN ITEMS clicks_full clicks_small clicks_plain clicks_half_extras
                      bad_ir_size bad_position_count bad_clear_field_size bad_minimum_phase_size
                      bad_one_ear)
    list(APPEND sofa_fixtures ${sofa_fixture_dir}/${name}.sofa)
endforeach()

add_custom_command(
    OUTPUT ${sofa_fixtures}
    COMMAND ${SONOVEIL_FIXTURE_PYTHON} ${sofa_fixture_script} ${sofa_fixture_dir}
    DEPENDS ${sofa_fixture_script}
    COMMENT "Writing the SOFA test fixtures"
    VERBATIM)

# Listing the fixtures among the test binary's sources makes it depend on them.
list(APPEND ENGINE_TEST_SOURCES SofaBufferTests.cpp ${sofa_fixtures})
set_source_files_properties(SofaBufferTests.cpp PROPERTIES COMPILE_DEFINITIONS
    "SONOVEIL_SOFA_FIXTURE_DIR=\"${sofa_fixture_dir}\";SONOVEIL_KEMAR_SOFA=\"${SONOVEIL_KEMAR_SOFA}\"")
list(APPEND ENGINE_TEST_EXTRA_LIBS PkgConfig::SONOVEIL_MYSOFA)

# The renderer with recalled profiles and its headphone EQ (the same fixtures, the asset
# library and the EQ library fixtures).
list(APPEND ENGINE_TEST_SOURCES RendererProfileTests.cpp RendererHeadphoneEqTests.cpp)
set_source_files_properties(RendererProfileTests.cpp PROPERTIES COMPILE_DEFINITIONS
    "SONOVEIL_SOFA_FIXTURE_DIR=\"${sofa_fixture_dir}\";SONOVEIL_KEMAR_SOFA=\"${SONOVEIL_KEMAR_SOFA}\"")
