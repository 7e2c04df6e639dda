// Whether this build runs under AddressSanitizer (the sanitizer builds of the
// tests, where UndefinedBehaviorSanitizer comes with it): what a process may
// limit or forbid itself differs there. Any thread.
#pragma once

namespace hmr::base {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace hmr::base
