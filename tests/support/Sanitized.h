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
