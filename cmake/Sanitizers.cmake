# Optional sanitizer build (scripts/sanitize.sh): every target of the tree, JUCE's shared code
# included, is compiled and linked with the chosen sanitizer. Off in normal builds.
#   thread   ThreadSanitizer
#   address  AddressSanitizer with UndefinedBehaviorSanitizer
set(SONOVEIL_SANITIZER "" CACHE STRING "Sanitizer for every target: empty, thread or address")
set_property(CACHE SONOVEIL_SANITIZER PROPERTY STRINGS "" thread address)

if(SONOVEIL_SANITIZER STREQUAL "thread")
    set(SONOVEIL_SANITIZER_FLAGS -fsanitize=thread)
elseif(SONOVEIL_SANITIZER STREQUAL "address")
    # UndefinedBehaviorSanitizer stays recoverable so that its suppression file works; the
    # script makes every report fatal at run time (halt_on_error).
    set(SONOVEIL_SANITIZER_FLAGS -fsanitize=address,undefined)
elseif(NOT SONOVEIL_SANITIZER STREQUAL "")
    message(FATAL_ERROR "SONOVEIL_SANITIZER must be empty, thread or address (not ${SONOVEIL_SANITIZER})")
endif()

if(SONOVEIL_SANITIZER_FLAGS)
    # Directory-wide, before any target exists: JUCE's modules are compiled as sources of our
    # own targets, so they get the flags as well.
    add_compile_options(${SONOVEIL_SANITIZER_FLAGS} -fno-omit-frame-pointer)
    add_link_options(${SONOVEIL_SANITIZER_FLAGS})

    # A program the tree does not build (a third-party host) can load an instrumented module
    # only with the sanitizer's shared run-time preloaded. AddressSanitizer has one; clang's
    # ThreadSanitizer run-time cannot be preloaded (it crashes even /bin/true), so it is empty
    # there, as it is when the compiler has none.
    set(SONOVEIL_SANITIZER_RUNTIME "")
    if(SONOVEIL_SANITIZER STREQUAL "address")
        if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
            set(runtime_file libclang_rt.asan-${CMAKE_SYSTEM_PROCESSOR}.so)
        else()
            set(runtime_file libasan.so)
        endif()
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime_file}
                        OUTPUT_VARIABLE runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(IS_ABSOLUTE "${runtime_path}" AND EXISTS "${runtime_path}")
            set(SONOVEIL_SANITIZER_RUNTIME "${runtime_path}")
        endif()
        unset(runtime_file)
        unset(runtime_path)
    endif()
endif()
