// Whether this build runs under the address sanitizer: its allocator takes
// the place of the system's, it checks for
// leaks when the process exits, and everything runs several times slower.
#pragma once

namespace sdk {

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

}  // namespace sdk
