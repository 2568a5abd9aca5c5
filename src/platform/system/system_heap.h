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

// Start-up, before other threads run: small blocks freed to the C library's heap are merged with their
// free neighbours as they are freed, not parked on per-size lists that the next large free or
// allocation then walks all at once. A library's structure of a million small blocks (a JSON tree)
// is then freed at a steady cost, not with one walk over cold memory that costs twice the frees.
void SystemHeap_MergeFreedBlocks();
