# Background sync of the service client and the worker threads of the onboarding requests
# (paths relative to service/). Profile files are checked with the SOFA reader before they are
# stored.
pkg_check_modules(SONOVEIL_SYNC_MYSOFA REQUIRED IMPORTED_TARGET libmysofa)

target_sources(sonoveil_service PRIVATE
    ApiHelper.cpp
    ApiHelper.h
    Workers/ProfileFiles.cpp
    Workers/ProfileFiles.h
    Workers/ServiceThreads.cpp
    Workers/ServiceThreads.h)
target_link_libraries(sonoveil_service PRIVATE PkgConfig::SONOVEIL_SYNC_MYSOFA)
