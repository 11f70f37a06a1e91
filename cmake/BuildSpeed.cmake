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
