// The system heap under the memory manager: the blocks of its pools, its usage for the report, and the
// C library heap's settings that the engine's own load needs.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes in the system heap's blocks that are in use now.
uint64_t SystemHeap_BytesInUse();

// A raw block for the engine's own pools, straight from the C library's heap (null when it has none),
// and its return.
[[nodiscard]] void* SystemHeap_AllocBlock(size_t size);
void SystemHeap_FreeBlock(void* block);

// Start-up, before other threads run: small blocks freed to the C library's heap are merged with their
// free neighbours as they are freed, not parked on per-size lists that the next large free or
// allocation then walks all at once. A library's structure of a million small blocks (a JSON tree)
// is then freed at a steady cost, not with one walk over cold memory that costs twice the frees.
void SystemHeap_MergeFreedBlocks();

// Freed memory stays in the heap, up to 64 MB, instead of going back to the system at once; blocks from
// 4 MB up still come from the system and go back to it whole. The software GL driver allocates the
// vertices and bins of each flush and frees them once drawn: with the default trimming that memory
// returns as fresh pages every frame, each faulted in and zeroed on the drawing thread, and each release
// interrupts the rasteriser's threads to flush their address translations (a third of the main thread's
// time in a frame of text). Set by the graphics device's start-up.
void SystemHeap_KeepFreedMemoryMapped();
