#pragma once

// Whether the tests run in the AddressSanitizer build: it reserves more address space
// than any useful memory cap, and its runtime must be loaded before any preloaded shim.

namespace mirelt::test {

constexpr bool under_sanitizers() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

}  // namespace mirelt::test
