// The engine's single allocator.
//
// Every native allocation goes through these entries, including the replaced global operator new and
// delete. Requests of up to 512 bytes, and of exactly 16384 bytes, come from fixed-size element pools once
// MemoryManager_Enable has run; every other block comes from the system heap with a 32-byte header in
// front of it. All entries may be called from any thread; one recursive lock serialises them.
//
// The file and line arguments name the caller's source position; the manager records neither. Switching
// the manager on, its out-of-memory handler, totals and counters are in memory_manager_control.h; the
// owning pointer of a block in memory_manager_ptr.h; the test switch that names where each request is
// made, and refuses one place's first, in allocation_sites.h.
#pragma once

#include <cstddef>

// The largest block the manager hands out: 64 KiB short of 2 GiB. Sizes that scripts give are 32-bit, so
// no engine record needs more; a request beyond it (a count from a script value times an element size,
// the largest 32-bit count of bytes among them) is answered as an exhausted heap would answer it, before
// the system is asked or anything is filled.
constexpr size_t kMemoryManagerLargestBlock = 0x7FFF0000;

// Answers a block of at least size bytes, zero-filled when clear is set, or null when size is 0 or the
// heap is exhausted. On exhaustion the totals are printed on the release console and, on the thread that
// installed it, the out-of-memory handler is called before null is answered.
void* MemoryManager_Alloc(size_t size, const char* file, int line, bool clear);

// Like MemoryManager_Alloc, but the block's address is a multiple of alignment (a power of two). Answers
// null for size 0, a bad alignment or exhaustion; it runs no out-of-memory report.
void* MemoryManager_AllocAligned(size_t size, size_t alignment, const char* file, int line, bool clear);

// Resizes a block of this manager. Null block: a new zero-filled block. Same size as the block holds
// (for a pool element: the element size): the same block. Size 0: the block is freed, null answered.
// Otherwise a new zero-filled block receives the old contents and the old block is freed; when that
// allocation fails null is answered and the old block stays valid. A block the manager did not hand out
// is left alone and null answered. The result is never aligned beyond what MemoryManager_Alloc gives.
void* MemoryManager_Realloc(void* block, size_t size, const char* file, int line);

// MemoryManager_Realloc on *block. The result is stored back unless it failed with the old block still
// valid, so the caller never loses a live block.
void* MemoryManager_ReallocInPlace(void** block, size_t size, const char* file, int line);

// Returns a block to its pool or to the system heap. Null is ignored; a pointer that the system heap
// handed out directly goes to the system heap's free.
void MemoryManager_Free(void* block);

// MemoryManager_Free as a plain function, for libraries that take a release function.
void MemoryManager_FreeWrap(void* block);
