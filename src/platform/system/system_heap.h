// The system heap under the memory manager: the blocks of its pools, and its usage for the report.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes in the system heap's blocks that are in use now.
uint64_t SystemHeap_BytesInUse();

// A raw block for the engine's own pools, straight from the C library's heap (null when it has none),
// and its return.
void* SystemHeap_AllocBlock(size_t size);
void SystemHeap_FreeBlock(void* block);
