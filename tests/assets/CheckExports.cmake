# Checks that the asset library exports exactly its three entry points and depends on nothing
# but the C and C++ runtimes.
# usage: cmake -DLIBRARY=<library> -DNM=<nm> -DREADELF=<readelf> -P CheckExports.cmake
execute_process(COMMAND "${NM}" -D --defined-only "${LIBRARY}"
    OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()

string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(names)
foreach(line IN LISTS lines)
    string(REGEX REPLACE "^.* " "" name "${line}")
    list(APPEND names "${name}")
endforeach()
list(SORT names)

set(expected getExternalAsset getExternalAssetWithSize getMinimumHeadphoneResource)
if(NOT names STREQUAL expected)
    message(FATAL_ERROR "exported symbols are '${names}', expected '${expected}'")
endif()

execute_process(COMMAND "${READELF}" -d "${LIBRARY}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "readelf failed on ${LIBRARY}")
endif()

string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${dynamic}")
foreach(entry IN LISTS needed)
    if(NOT entry MATCHES "\\[(libc|libm|libgcc_s|libstdc\\+\\+)\\.so")
        message(FATAL_ERROR "the asset library depends on ${entry}")
    endif()
endforeach()
message(STATUS "exports: ${names}")
