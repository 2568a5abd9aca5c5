// The per-frame scratch area: a bump allocator for text and values made for a built-in (a number
// read as a string argument, a callable made from a function index).
//
// Nothing allocated here is freed on its own: the frame calls Scratch_Reset once per frame, so every
// block lives until the end of the frame in which it was made. The base block keeps the largest size
// that any frame needed, so a steady load settles into one block.
#pragma once

#include <cstddef>

// size bytes, aligned for any value, valid until the next Scratch_Reset. Null only when memory is
// exhausted.
[[nodiscard]] void* Scratch_Alloc(size_t size);

// Frees every overflow chunk, grows the base block to the largest chunk size used, and makes the
// whole base block available again.
void Scratch_Reset();
