// The largest block the C heap hands out while a function runs, seen through AddressSanitizer's
// allocation hooks: for tests that a reader of outside bytes refuses a size it merely declares before
// allocating for it. Other builds cannot see the sizes: there ExpectBlocksBelow only runs the function,
// and the test's other expectations (the refusal itself) still hold.
#pragma once

#include "platform/system/sanitizer.h"

#include <gtest/gtest.h>

#include <cstddef>

#ifdef HC_ASAN

#include <atomic>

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

// Runs f, expecting every block the C heap hands out meanwhile to be smaller than limit bytes (checked
// under AddressSanitizer only).
template <typename F> void ExpectBlocksBelow(size_t limit, F&& f) {
#ifdef HC_ASAN
    EXPECT_LT(LargestBlockDuring(f), limit) << "a block that large was asked for";
#else
    f();
#endif
}
