# The service client proper: HTTPS transport, requests, account store and headphone list. It
# needs the user bank of the engine core, which in turn needs the identity layer above.
pkg_check_modules(SONOVEIL_CURL REQUIRED IMPORTED_TARGET libcurl)

add_library(sonoveil_service STATIC
    ApiHelper.h
    ComboBoxPersistenceManager.cpp
    ComboBoxPersistenceManager.h
    HeadphoneResource.cpp
    HeadphoneResource.h
    ServiceRequests.cpp
    ServiceRequests.h
    UserData.h
    platform/HttpsClient.cpp
    platform/HttpsClient.h)
add_library(Sonoveil::Service ALIAS sonoveil_service)
target_include_directories(sonoveil_service PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(sonoveil_service
    PUBLIC sonoveil_juce_config Sonoveil::EngineCore
    PRIVATE Sonoveil::Settings PkgConfig::SONOVEIL_CURL)
