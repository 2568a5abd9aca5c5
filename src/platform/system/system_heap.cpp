#include "platform/system/system_heap.h"

#include "platform/system/sanitizer.h"

#include <cstddef>
#include <cstdlib>

#include <malloc.h>

#ifdef HC_ASAN
// Exported by the sanitizer runtime; this compiler ships no header for it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

uint64_t SystemHeap_BytesInUse() {
#ifdef HC_ASAN
    // AddressSanitizer's allocator replaces the C library's heap, whose own counters stay near zero.
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd; // arena chunks in use plus blocks mapped on their own
#endif
}

void* SystemHeap_AllocBlock(size_t size) {
    return std::malloc(size);
}

void SystemHeap_FreeBlock(void* block) {
    std::free(block);
}

void SystemHeap_MergeFreedBlocks() {
#ifndef HC_ASAN
    // No block size is served from the fast per-size lists; the per-thread caches in front stay.
    mallopt(M_MXFAST, 0);
#endif
}

void SystemHeap_KeepFreedMemoryMapped() {
#ifdef __GLIBC__
    // Setting the trim threshold stops the library from raising the mmap threshold by itself.
    constexpr int kMmapThreshold = 4 << 20, kTrimThreshold = 64 << 20;
    mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
#endif
}
