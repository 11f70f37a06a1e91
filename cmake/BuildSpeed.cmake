# Test, fuzz and benchmark code is most of the build. It is compiled without debug information
# (a failing test names its own file and line; about a third less compile time per file) and
# its programs are linked by gold (about a third faster than the default linker on them).
# Sanitized builds keep both as they are, for the frames of their reports.
macro(sonoveil_build_checking_code_quickly)
    if(NOT SONOVEIL_SANITIZER AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        add_compile_options(-g0)
        if(NOT SONOVEIL_LIBFUZZER)
            add_link_options(-fuse-ld=gold)
        endif()
    endif()
endmacro()

# Sources are compiled a batch at a time (CMake's unity build). Loading JUCE's precompiled
# headers costs each compiler run several seconds whatever the source holds, about half of
# a whole build's time when every file is its own run. Turn SONOVEIL_UNITY_BUILD off to compile
# file by file, e.g. to check that each file includes what it uses.
# Names private to one source must differ from those of every other source of its target, as
# any two of them may share a batch: a build with SONOVEIL_UNITY_BATCH_SIZE=0 (a target's
# sources in one batch) shows a clash whichever batches they fall into.
option(SONOVEIL_UNITY_BUILD "Compile the project's sources in batches" ON)
set(SONOVEIL_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per batch; 0 puts each target's sources in one")
macro(sonoveil_build_in_batches)
    if(SONOVEIL_UNITY_BUILD)
        set(CMAKE_UNITY_BUILD ON)
        set(CMAKE_UNITY_BUILD_BATCH_SIZE ${SONOVEIL_UNITY_BATCH_SIZE})
        # GCC takes a batched source for a header: its classes using its anonymous namespace warn.
        add_compile_options($<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-subobject-linkage>)
    endif()
endmacro()

# JUCE's modules are one large source each already; batching them would only serialise them.
function(sonoveil_compile_juce_modules_alone)
    foreach(target IN LISTS ARGN)
        if(TARGET ${target})
            set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
        endif()
    endforeach()
endfunction()
