# The project's own code compiles without warnings. The test command (scripts/test.sh) turns
# SONOVEIL_WARNINGS_AS_ERRORS on, so that a new warning fails it; a user's build
# (scripts/build.sh) turns it off, so that a newer compiler's warning does not stop it. JUCE's
# headers are system headers to the project's targets (see sonoveil_juce_config), and JUCE's
# own targets and module sources keep their warnings as warnings.
option(SONOVEIL_WARNINGS_AS_ERRORS "Fail the build on a warning in the project's own code" OFF)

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
