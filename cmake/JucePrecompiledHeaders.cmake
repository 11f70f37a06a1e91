# JUCE's module headers, parsed once: every project target that compiles against JUCE (the
# interface and test sources include all of juce_gui_basics, about 25 s a file without this)
# reuses one precompiled header. Libraries compile position-independent code and executables
# position-independent executables, which GCC keeps apart in a precompiled header, so there is
# one holder of each kind. Call sonoveil_precompile_juce_headers() once every target exists.

set(SONOVEIL_JUCE_PCH_HEADERS
    <juce_audio_basics/juce_audio_basics.h>
    <juce_audio_devices/juce_audio_devices.h>
    <juce_audio_formats/juce_audio_formats.h>
    <juce_audio_processors/juce_audio_processors.h>
    <juce_audio_utils/juce_audio_utils.h>
    <juce_core/juce_core.h>
    <juce_cryptography/juce_cryptography.h>
    <juce_data_structures/juce_data_structures.h>
    <juce_dsp/juce_dsp.h>
    <juce_events/juce_events.h>
    <juce_graphics/juce_graphics.h>
    <juce_gui_basics/juce_gui_basics.h>
    <juce_gui_extra/juce_gui_extra.h>)

option(SONOVEIL_JUCE_PCH "Precompile JUCE's headers for the project's targets" ON)

# True when `target` reaches sonoveil_juce_config through its link libraries.
function(_sonoveil_uses_juce target out)
    set(seen "")
    set(queue ${target})
    set(found FALSE)
    while(queue)
        list(POP_FRONT queue item)
        if(NOT TARGET "${item}" OR item IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${item})
        get_target_property(aliased ${item} ALIASED_TARGET)
        if(aliased)
            list(APPEND queue ${aliased})
            continue()
        endif()
        if(item STREQUAL "sonoveil_juce_config")
            set(found TRUE)
            break()
        endif()
        get_target_property(type ${item} TYPE)
        set(links "")
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(links ${item} LINK_LIBRARIES)
        endif()
        get_target_property(interfaceLinks ${item} INTERFACE_LINK_LIBRARIES)
        foreach(l IN LISTS links interfaceLinks)
            # $<BUILD_INTERFACE:x> and similar wrappers: look at the name inside.
            string(REGEX REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1" l "${l}")
            if(l AND NOT l MATCHES "-NOTFOUND$")
                list(APPEND queue ${l})
            endif()
        endforeach()
    endwhile()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

function(_sonoveil_targets_below dir out)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        _sonoveil_targets_below(${sub} subTargets)
        list(APPEND targets ${subTargets})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The targets that compile the project's own code: every library and program but the header
# holders above and JUCE's own targets (the plug-in's shared code and its wrappers).
function(_sonoveil_own_code_targets out)
    _sonoveil_targets_below(${PROJECT_SOURCE_DIR} targets)
    set(own)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        get_target_property(sourceDir ${target} SOURCE_DIR)
        if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$"
           OR target MATCHES "^sonoveil_juce_pch_"
           OR (sourceDir STREQUAL "${PROJECT_SOURCE_DIR}/plugin" AND NOT target STREQUAL "sonoveil_plugin"))
            continue()
        endif()
        list(APPEND own ${target})
    endforeach()
    set(${out} ${own} PARENT_SCOPE)
endfunction()

function(sonoveil_precompile_juce_headers)
    if(NOT SONOVEIL_JUCE_PCH)
        return()
    endif()
    add_library(sonoveil_juce_pch_pic OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch/JucePch.cpp)
    set_target_properties(sonoveil_juce_pch_pic PROPERTIES POSITION_INDEPENDENT_CODE ON)
    add_library(sonoveil_juce_pch_pie OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch/JucePch.cpp)
    # An object library compiles with -fPIC, and an executable with -fPIE: this holder compiles
    # as an executable's sources do.
    set_target_properties(sonoveil_juce_pch_pie PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_compile_options(sonoveil_juce_pch_pie PRIVATE -fPIE)
    foreach(holder sonoveil_juce_pch_pic sonoveil_juce_pch_pie)
        target_link_libraries(${holder} PRIVATE sonoveil_juce_config)
        target_precompile_headers(${holder} PRIVATE ${SONOVEIL_JUCE_PCH_HEADERS})
    endforeach()

    _sonoveil_own_code_targets(targets)
    foreach(target IN LISTS targets)
        # The hosting test compiles JUCE with settings of its own and keeps them.
        if(target STREQUAL "sonoveil_vst3_host")
            continue()
        endif()
        get_target_property(type ${target} TYPE)
        _sonoveil_uses_juce(${target} usesJuce)
        if(NOT usesJuce)
            continue()
        endif()
        if(type STREQUAL "EXECUTABLE")
            target_precompile_headers(${target} REUSE_FROM sonoveil_juce_pch_pie)
        else()
            target_precompile_headers(${target} REUSE_FROM sonoveil_juce_pch_pic)
        endif()
    endforeach()
endfunction()
