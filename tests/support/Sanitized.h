#pragma once

// SONOVEIL_SANITIZED is 1 in a build under AddressSanitizer or ThreadSanitizer, whose run-times
// own the malloc family: allocation counting then goes through their hooks.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define SONOVEIL_SANITIZED 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define SONOVEIL_SANITIZED 1
 #endif
#endif

namespace sonoveil::test
{
/** How many times longer a wait for something to happen, or a bound on how long it takes, may
    be in a sanitized build: ThreadSanitizer runs code 5 to 15 times slower. 1 in a normal
    build, whose bounds stay as tight as written. */
#ifdef SONOVEIL_SANITIZED
inline constexpr int sanitizerSlowdown = 10;
#else
inline constexpr int sanitizerSlowdown = 1;
#endif
}
