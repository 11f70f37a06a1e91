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
    # own targets, so they get the flags as well. The asset library's assembler files have no
    # code to instrument.
    add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:${SONOVEIL_SANITIZER_FLAGS};-fno-omit-frame-pointer>")
    add_link_options(${SONOVEIL_SANITIZER_FLAGS})
endif()
