# Values that must not be scattered through the code as literals. They are compiled into one
# generated header; none of them is ever logged or shown.
set(SONOVEIL_SERVICE_ORIGIN "https://api.sabrel-audio.example" CACHE STRING
    "HTTPS origin (no path) of the maker's service")
set(SONOVEIL_WEB_SITE "https://www.sabrel-audio.example" CACHE STRING
    "HTTPS address of the maker's web site (help pages)")
set(SONOVEIL_CLIENT_KEY "3f6c1a9e0b7d4c2f8e5a1b6d9c0e7f24" CACHE STRING
    "Client key sent in every service request: 32 lower-case hex digits")
set(SONOVEIL_ID_SALT "v7Rq2K" CACHE STRING
    "Six-character salt of the device identifier; never change it between releases")
set(SONOVEIL_INSPECTION_KEY_CONSTANT "Sabrel-Sonoveil-inspection-key-034" CACHE STRING
    "34-byte constant appended to the inspection key before hashing")

string(LENGTH "${SONOVEIL_ID_SALT}" _salt_length)
if(NOT _salt_length EQUAL 6)
    message(FATAL_ERROR "SONOVEIL_ID_SALT must be exactly 6 characters")
endif()
string(LENGTH "${SONOVEIL_INSPECTION_KEY_CONSTANT}" _constant_length)
if(NOT _constant_length EQUAL 34)
    message(FATAL_ERROR "SONOVEIL_INSPECTION_KEY_CONSTANT must be exactly 34 bytes")
endif()
if(NOT SONOVEIL_CLIENT_KEY MATCHES "^[0-9a-f]+$")
    message(FATAL_ERROR "SONOVEIL_CLIENT_KEY must be lower-case hexadecimal")
endif()
string(LENGTH "${SONOVEIL_CLIENT_KEY}" _key_length)
if(NOT _key_length EQUAL 32)
    message(FATAL_ERROR "SONOVEIL_CLIENT_KEY must be 32 digits")
endif()
foreach(_origin SONOVEIL_SERVICE_ORIGIN SONOVEIL_WEB_SITE)
    if(NOT ${_origin} MATCHES "^https://[^/]+$")
        message(FATAL_ERROR "${_origin} must be an https:// origin without a path")
    endif()
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/SonoveilSettings.h.in
               ${CMAKE_BINARY_DIR}/generated/SonoveilSettings.h @ONLY)

add_library(sonoveil_settings INTERFACE)
add_library(Sonoveil::Settings ALIAS sonoveil_settings)
target_include_directories(sonoveil_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
