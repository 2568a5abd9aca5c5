// The memory manager's size-class pools: 8, 16, 32, 64, 128, 256 and 512 bytes for requests of up to 512
// bytes, and 16384 bytes for requests of exactly that size. Internal to the memory manager.
//
// Each thread keeps a short list of free elements per class in front of the shared pools, so that the
// common allocation and free touch no lock; the lists are refilled from and drained to the pools in
// batches under the manager's lock, and handed back when the thread ends. Elements on those lists count
// as free in the totals.
#pragma once

#include <cstddef>
#include <cstdint>

// True for the sizes that a class serves.
inline bool SizeClass_Serves(size_t size) {
    return size <= 512 || size == 16384;
}

// An element for a size that SizeClass_Serves; its contents are whatever the element held before. Null
// when no pool block could be had.
void* SizeClass_Alloc(size_t size);

// The element size of the class whose pool owns block, or 0 when no pool owns it.
size_t SizeClass_ElementSizeOf(const void* block);

// Takes block back when a pool owns it; false otherwise.
bool SizeClass_Free(void* block);

// Whether any pool exists yet (after the first allocation from a pool).
bool SizeClass_Initialised();

// Bytes on the free lists of the classes, including the threads' lists. The caller holds the lock.
uint64_t SizeClass_FreeBytes();
