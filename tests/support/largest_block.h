// The largest block the C heap hands out while a function runs, seen through AddressSanitizer's
// allocation hooks: for tests that a reader of outside bytes refuses a size it merely declares before
// allocating for it. Only under AddressSanitizer (HC_ASAN); other builds skip such tests.
#pragma once

#include "platform/system/sanitizer.h"

#ifdef HC_ASAN

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>

// Exported by the sanitizer runtime; this compiler ships no header for it. Hooks cannot be removed: the
// one installed here records only while a LargestBlockDuring runs.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));

namespace largestblock {
inline std::atomic<bool> watching{false};
inline std::atomic<size_t> largest{0};
} // namespace largestblock

template <typename F> size_t LargestBlockDuring(F&& f) {
    static const int installed = __sanitizer_install_malloc_and_free_hooks(
        [](const volatile void*, size_t size) {
            if (!largestblock::watching.load()) return;
            size_t seen = largestblock::largest.load();
            while (size > seen && !largestblock::largest.compare_exchange_weak(seen, size)) {
            }
        },
        [](const volatile void*) {});
    EXPECT_NE(installed, 0);
    largestblock::largest = 0;
    largestblock::watching = true;
    f();
    largestblock::watching = false;
    return largestblock::largest.load();
}

#endif
