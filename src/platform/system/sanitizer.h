// Whether this build runs under AddressSanitizer: HC_ASAN is defined then. The platform's heap
// statistics and the allocator's manual poisoning both key off it.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define HC_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HC_ASAN 1
#endif
#endif
