// The memory manager's size-class pools: 8, 16, 32, 64, 128, 256 and 512 bytes for requests of up to 512
// bytes, and 16384 bytes for requests of exactly that size. Internal to the memory manager.
//
// Each thread keeps a list of free elements per class in front of the shared pools, so that the common
// allocation and free touch no lock; the lists are refilled from and drained to the pools in batches
// under the manager's lock, and handed back when the thread ends. Elements on those lists count as free
// in the totals. A list starts short; each time a thread runs its list dry the list may hold twice as
// many (up to 4096 elements, and 2 MB a class), so a thread that keeps many blocks of a class live
// cycles them without the lock, while a thread that only frees what others allocated keeps little. A
// free finds the element's pool through the region table; each thread also remembers the pool blocks it
// has met, so that most frees skip the table's search.
//
// The common paths are inline here so that the manager's entries need no further call.
#pragma once

#include "base/memory/asan_poison.h"

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>

constexpr int kSizeClassCount = 8;
constexpr size_t kSizeClassBytes[kSizeClassCount] = {8, 16, 32, 64, 128, 256, 512, 16384};
// How many free elements a thread's list of a class holds at first, and how many times that may double.
// Half the current limit moves between the list and the pool at once.
constexpr uint32_t kSizeClassCacheLimit[kSizeClassCount] = {64, 64, 64, 64, 64, 64, 64, 8};
constexpr uint8_t kSizeClassCacheMaxGrowth[kSizeClassCount] = {6, 6, 6, 6, 6, 6, 6, 4};

// True for the sizes that a class serves.
inline bool SizeClass_Serves(size_t size) {
    return size <= 512 || size == 16384;
}

// The class of a size of 1 to 512 bytes or of 16384: 0 for up to 8 bytes, 1 for 9 to 16, ..., 6 for 257
// to 512, 7 for 16384.
inline int SizeClass_Index(size_t size) {
    return size > 512 ? 7 : static_cast<int>(std::bit_width((size - 1) | 7)) - 3;
}

// A pool block that a thread has met. Blocks are never given back, so an entry stays true for the life
// of the process.
struct SizeClassBlockHint {
    uintptr_t first;
    uint32_t length; // 0: an empty entry
    uint32_t index;
};
// Entries are chosen by 64 KB stretch of address; a block spans several stretches.
constexpr int kSizeClassHintShift = 16;
constexpr size_t kSizeClassHintSlots = 256;

// A thread's free elements, linked through their first word and poisoned like pool elements. Only an
// active cache holds elements. The counts are written by the owning thread only and read under the lock
// for the totals.
struct SizeClassThreadCache {
    enum State : uint8_t { kUnregistered, kActive, kRetired };
    void* heads[kSizeClassCount];
    std::atomic<uint32_t> counts[kSizeClassCount];
    uint8_t growth[kSizeClassCount]; // the list of class i holds up to kSizeClassCacheLimit[i] << growth[i]
    SizeClassThreadCache* next; // the registry of live threads' caches, under the lock
    State state;
    // The element most recently handed out from these lists and its class: a block freed soon after its
    // allocation needs no search at all.
    uint32_t lastIndex;
    void* lastElement;
    SizeClassBlockHint hints[kSizeClassHintSlots];
};

extern constinit thread_local SizeClassThreadCache t_sizeClassCache;

// How many free elements the thread's list of class index may hold now.
inline uint32_t SizeClass_CacheLimit(const SizeClassThreadCache& cache, uint32_t index) {
    return kSizeClassCacheLimit[index] << cache.growth[index];
}

// An element from the thread's own list of the class of size (a size that SizeClass_Serves), or null
// when that list is empty. The element's contents are whatever it held before.
[[nodiscard]] inline void* SizeClass_AllocCached(size_t size) {
    const int index = SizeClass_Index(size);
    SizeClassThreadCache& cache = t_sizeClassCache;
    void* element = cache.heads[index];
    if (!element) [[unlikely]]
        return nullptr;
    cache.heads[index] = Asan_PeekPointer(element);
    cache.counts[index].store(cache.counts[index].load(std::memory_order_relaxed) - 1,
                              std::memory_order_relaxed);
    cache.lastElement = element;
    cache.lastIndex = static_cast<uint32_t>(index);
    Asan_Unpoison(element, kSizeClassBytes[index]);
    return element;
}

// Puts block on the thread's own list when it lies in a pool block that the thread has met and the list
// has room; false otherwise, which says nothing about who owns block.
inline bool SizeClass_FreeCachedAs(SizeClassThreadCache& cache, uint32_t index, void* block) {
    const uint32_t count = cache.counts[index].load(std::memory_order_relaxed);
    if (count >= SizeClass_CacheLimit(cache, index)) [[unlikely]]
        return false;
#ifdef HC_ASAN
    if (__asan_address_is_poisoned(block)) return false; // the full path reports the double free
#endif
    Asan_PokePointer(block, cache.heads[index]);
    Asan_Poison(block, kSizeClassBytes[index]);
    cache.heads[index] = block;
    cache.counts[index].store(count + 1, std::memory_order_relaxed);
    return true;
}

// Puts block on the thread's own list when it lies in a pool block that the thread has met and the list
// has room; false otherwise, which says nothing about who owns block.
inline bool SizeClass_FreeCached(void* block) {
    SizeClassThreadCache& cache = t_sizeClassCache;
    // An element keeps its pool for the life of the process, so a match is right however old it is.
    if (block == cache.lastElement) return SizeClass_FreeCachedAs(cache, cache.lastIndex, block);
    const uintptr_t address = reinterpret_cast<uintptr_t>(block);
    const SizeClassBlockHint& hint = cache.hints[(address >> kSizeClassHintShift) % kSizeClassHintSlots];
    // Only an active cache holds hints.
    if (address - hint.first >= hint.length) [[unlikely]]
        return false;
    return SizeClass_FreeCachedAs(cache, hint.index, block);
}

// An element for a size that SizeClass_Serves; its contents are whatever the element held before. Null
// when no pool block could be had.
[[nodiscard]] void* SizeClass_Alloc(size_t size);

// Takes block back when a pool owns it; false otherwise.
bool SizeClass_Free(void* block);

// The element size of the class whose pool owns block, or 0 when no pool owns it.
size_t SizeClass_ElementSizeOf(const void* block);

// Bytes on the free lists of the classes, including the threads' lists. The caller holds the lock.
uint64_t SizeClass_FreeBytes();
// Bytes of every element the classes hold, in use or free. The caller holds the lock.
uint64_t SizeClass_HeldBytes();
