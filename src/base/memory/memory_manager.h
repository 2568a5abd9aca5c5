// The engine's single allocator.
//
// Every native allocation goes through these entries, including the replaced global operator new and
// delete. Requests of up to 512 bytes, and of exactly 16384 bytes, come from fixed-size element pools once
// MemoryManager_Enable has run; every other block comes from the system heap with a 32-byte header in
// front of it. All entries may be called from any thread; one recursive lock serialises them.
//
// The file and line arguments name the caller's source position; the manager records neither.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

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

// Owns a memory-manager block: it is freed at the end of the scope, also when an exception passes.
struct MemoryManagerDeleter {
    void operator()(void* block) const { MemoryManager_Free(block); }
};
template <typename T> using MemoryManagerPtr = std::unique_ptr<T, MemoryManagerDeleter>;
// MemoryManager_Free as a plain function, for libraries that take a release function.
void MemoryManager_FreeWrap(void* block);

// True for a block with a plain header (directly or under an aligned block); false for null and for
// pool elements.
bool MemoryManager_IsAllocated(const void* block);

// used: bytes in use on the system heap less the free pool bytes; free: bytes on the pools' free lists;
// peak: the highest amount ever held in plain blocks.
void MemoryManager_GetHeapTotals(uint64_t* used, uint64_t* free, uint64_t* peak);

// Reports the non-zero totals: to callback as "totalUsed", "free" and "peakUsage" when one is given, and
// unless quiet as three lines on the release console. The callback runs under the manager's lock and may
// allocate.
using MemoryDumpCallback = void (*)(void* user, const char* key, int64_t value);
void MemoryManager_DumpMemory(MemoryDumpCallback callback, void* user, bool quiet);

// A pool of its own that a higher layer carves from manager blocks (the value pool of script objects)
// reports the bytes it holds free, which the totals count as free rather than used. Registered once
// (again changes nothing); at most four.
using PoolFreeBytesSource = uint64_t (*)();
void MemoryManager_AddPoolFreeBytesSource(PoolFreeBytesSource source);

// Switches the size-class pools on; blocks handed out before stay valid. Calling it again changes nothing.
void MemoryManager_Enable();

// Installs the out-of-memory handler (message text, 1). It is only ever called on the thread that
// installed it: the start-up does so on the main thread, where a script error can be raised.
using OutOfMemoryHandler = void (*)(const char* message, int number);
void MemoryManager_SetOutOfMemoryHandler(OutOfMemoryHandler handler);

// The out-of-memory report of a failed request of size bytes: totals on the release console, then the
// handler (see above). Used by allocation paths that fail outside MemoryManager_Alloc.
void MemoryManager_ReportOutOfMemory(size_t size);

// Appends an event record to the trace sink when one is open; the runtime opens none.
void MemoryManager_TraceEvent(const char* format, ...);

// The allocation requests (MemoryManager_Alloc, _AllocAligned, and _Realloc through them) the calling
// thread has made so far: a path that must not allocate is checked by the difference.
uint64_t MemoryManager_ThreadAllocationCount();

// Advances the manager's frame counter; the frame calls it once per frame.
void MemoryManager_FrameCount();

// The next serial of the job-worker pool: unique across threads, starting at 0.
int64_t MemoryManager_NextJobSerial();
