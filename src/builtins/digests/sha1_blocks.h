// The SHA-1 compression of whole 64-byte blocks, with the processor's SHA instructions where it has them
// (x86-64 with the SHA extensions) and portable code elsewhere; both give the same hash words.
#pragma once

#include <cstddef>
#include <cstdint>

// Folds count consecutive blocks into the five hash words.
void SHA1_ProcessBlocks(uint32_t hash[5], const uint8_t* blocks, size_t count);
// The portable compression alone, whatever the processor has (for comparing the two).
void SHA1_ProcessBlocksPortable(uint32_t hash[5], const uint8_t* blocks, size_t count);
