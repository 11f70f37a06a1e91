# Optional sanitizer build (scripts/sanitize.sh): every target of the tree, JUCE's shared code
# included, is compiled and linked with the chosen sanitizer. Off in normal builds.
#   thread   ThreadSanitizer
#   address  AddressSanitizer with UndefinedBehaviorSanitizer
set(SONOVEIL_SANITIZER "" CACHE STRING "Sanitizer for every target: empty, thread or address")
set_property(CACHE SONOVEIL_SANITIZER PROPERTY STRINGS "" thread address)

if(SONOVEIL_SANITIZER STREQUAL "thread")
    set(SONOVEIL_SANITIZER_FLAGS -fsanitize=thread)
    set(SONOVEIL_SANITIZER_RUNTIME_NAME tsan)
elseif(SONOVEIL_SANITIZER STREQUAL "address")
    # UndefinedBehaviorSanitizer stays recoverable so that its suppression file works; the
    # script makes every report fatal at run time (halt_on_error).
    set(SONOVEIL_SANITIZER_FLAGS -fsanitize=address,undefined)
    set(SONOVEIL_SANITIZER_RUNTIME_NAME asan)
elseif(NOT SONOVEIL_SANITIZER STREQUAL "")
    message(FATAL_ERROR "SONOVEIL_SANITIZER must be empty, thread or address (not ${SONOVEIL_SANITIZER})")
endif()

if(SONOVEIL_SANITIZER_FLAGS)
    # Directory-wide, before any target exists: JUCE's modules are compiled as sources of our
    # own targets, so they get the flags as well.
    add_compile_options(${SONOVEIL_SANITIZER_FLAGS} -fno-omit-frame-pointer)
    add_link_options(${SONOVEIL_SANITIZER_FLAGS})

    # A program the tree does not build (a third-party host) can load an instrumented module
    # only with the sanitizer's shared run-time preloaded. Empty when the compiler has none.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        set(runtime_file libclang_rt.${SONOVEIL_SANITIZER_RUNTIME_NAME}-${CMAKE_SYSTEM_PROCESSOR}.so)
    else()
        set(runtime_file lib${SONOVEIL_SANITIZER_RUNTIME_NAME}.so)
    endif()
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime_file}
                    OUTPUT_VARIABLE SONOVEIL_SANITIZER_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${SONOVEIL_SANITIZER_RUNTIME}" OR NOT EXISTS "${SONOVEIL_SANITIZER_RUNTIME}")
        set(SONOVEIL_SANITIZER_RUNTIME "")
    endif()
    unset(runtime_file)
endif()
