# The project's own code compiles without warnings, and with the compilers the set-up installs
# (Debian 12's GCC 12, and clang 14 for the sanitized builds) a new warning fails the build: the
# test command's and a user's alike. Both commands thus compile the same lines in the one build
# folder, and switching between them compiles nothing. Another compiler (a newer GCC or clang)
# knows warnings this code was never checked against, so there they are only shown; the CMake
# setting SONOVEIL_WARNINGS_AS_ERRORS (ON or OFF) chooses either way for a build folder. JUCE's
# headers are system headers to the project's targets (see sonoveil_juce_config), and JUCE's own
# targets and module sources keep their warnings as warnings.
set(_sonoveil_checked_compilers "GNU 12" "Clang 14")
set(_sonoveil_warnings_default ON)
foreach(_sonoveil_language IN ITEMS C CXX)
    string(REGEX MATCH "^[0-9]+" _sonoveil_major "${CMAKE_${_sonoveil_language}_COMPILER_VERSION}")
    if(NOT "${CMAKE_${_sonoveil_language}_COMPILER_ID} ${_sonoveil_major}" IN_LIST _sonoveil_checked_compilers)
        set(_sonoveil_warnings_default OFF)
    endif()
endforeach()
# Build folders from before kept the value the build and test scripts last passed (they passed
# it on every run, so it said nothing of the user's choice); the setting's old description marks
# them. Without this, a folder last built by scripts/build.sh would keep warnings from failing
# the test command.
get_property(_sonoveil_warnings_help CACHE SONOVEIL_WARNINGS_AS_ERRORS PROPERTY HELPSTRING)
if(_sonoveil_warnings_help STREQUAL "Fail the build on a warning in the project's own code")
    unset(SONOVEIL_WARNINGS_AS_ERRORS CACHE)
endif()
option(SONOVEIL_WARNINGS_AS_ERRORS
       "Fail the build on a warning in the project's own code (default: on with GCC 12 and clang 14)"
       ${_sonoveil_warnings_default})
unset(_sonoveil_checked_compilers)
unset(_sonoveil_warnings_default)
unset(_sonoveil_language)
unset(_sonoveil_major)
unset(_sonoveil_warnings_help)

# Call once every target exists.
function(sonoveil_fail_on_warnings)
    if(NOT SONOVEIL_WARNINGS_AS_ERRORS)
        return()
    endif()
    _sonoveil_own_code_targets(targets)
    foreach(target IN LISTS targets)
        # The hosting test compiles JUCE's modules as its own sources: only ours fail there, and
        # JUCE's headers are system headers to them as well.
        if(target STREQUAL "sonoveil_vst3_host")
            target_include_directories(${target} SYSTEM PRIVATE
                $<TARGET_PROPERTY:juce::juce_core,INTERFACE_INCLUDE_DIRECTORIES>)
            get_target_property(sourceDir ${target} SOURCE_DIR)
            get_target_property(sources ${target} SOURCES)
            foreach(source IN LISTS sources)
                cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${sourceDir})
                cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${source}" NORMALIZE ours)
                cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${source}" NORMALIZE generated)
                if(ours AND NOT generated AND source MATCHES "\\.(c|cc|cpp|cxx)$")
                    set_property(SOURCE ${source} TARGET_DIRECTORY ${target}
                                 APPEND PROPERTY COMPILE_OPTIONS -Werror)
                endif()
            endforeach()
            continue()
        endif()
        set_target_properties(${target} PROPERTIES COMPILE_WARNING_AS_ERROR ON)
    endforeach()
endfunction()
