// The interpreter's stack blocks: 32,768-byte blocks of the memory manager's private interpreter-stack
// pool (whose free blocks the memory totals count as free), and larger blocks for stacks that grew.
//
// A chunk of the pool is one block of 33 x 32,768 + 16 bytes; after its 16-byte head the rest is filled
// with the byte 0x78, and 31 blocks aligned to 32,768 bytes are carved from it. Chunks are never freed.
// Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t VM_STACK_BLOCK_SIZE = 32768;

// A 32,768-byte block from the free list; a new chunk is carved when the list is empty. Null when
// memory runs out.
[[nodiscard]] uint8_t* VMStackPool_Take();
// Gives a block back: a pool block goes onto the free list, any other block is freed.
void VMStackPool_Give(uint8_t* block);
// Whether the block lies inside one of the pool's chunks.
bool VMStackPool_Owns(const uint8_t* block);
// Blocks on the free list and blocks handed out.
int32_t VMStackPool_FreeCount();
int32_t VMStackPool_UsedCount();
