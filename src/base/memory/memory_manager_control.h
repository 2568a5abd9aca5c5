// The memory manager's switch, its out-of-memory handler and report, its totals and its counters: what
// start-up, the frame, the debugger and the tests need of it besides the allocation entries
// (memory_manager.h).
#pragma once

#include <cstddef>
#include <cstdint>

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
// handler (see above). Used by allocation paths that fail outside MemoryManager_Alloc. A request refused
// while a report runs on the same thread (the handler's own allocations) is answered without one.
void MemoryManager_ReportOutOfMemory(size_t size);
// The out-of-memory error's message for a refused request of size bytes, into capacity bytes.
void MemoryManager_FormatOutOfMemory(char* message, size_t capacity, size_t size);
// The size of the last request reported refused on the calling thread (0 before the first): what a
// caller that met std::bad_alloc far from the request names in its own report.
size_t MemoryManager_LastRefusedSize();

// While one lives on a thread, the reports of that thread's failed requests print the totals but do
// not call the handler: for callers that answer a refused request with null and must not raise (the
// nothrow allocation forms).
class MemoryManagerUnraisedScope {
  public:
    MemoryManagerUnraisedScope();
    ~MemoryManagerUnraisedScope();
    MemoryManagerUnraisedScope(const MemoryManagerUnraisedScope&) = delete;
    MemoryManagerUnraisedScope& operator=(const MemoryManagerUnraisedScope&) = delete;
};

// Appends an event record to the trace sink when one is open; the runtime opens none.
void MemoryManager_TraceEvent(const char* format, ...);

// The allocation requests (MemoryManager_Alloc, _AllocAligned, and _Realloc through them) the calling
// thread has made so far: a path that must not allocate is checked by the difference.
uint64_t MemoryManager_ThreadAllocationCount();

// The blocks the calling thread has taken from the manager less the blocks it has given back (whoever
// took them): a call that keeps nothing leaves it as it found it.
int64_t MemoryManager_ThreadBlocksHeld();

// For tests of what a failed allocation does: while on, every request of the calling thread that goes to
// the system heap fails as an exhausted heap would (report included, for the entries that report),
// aligned requests too. Requests the pools' per-thread lists serve are not affected.
void MemoryManager_SetThreadHeapFailure(bool on);

// For tests that reach each allocation of a call in turn: the calling thread's next allowed requests are
// served as usual and every later one fails as an exhausted heap would (report included), pool
// elements too, until the countdown is set again; a negative count switches it off.
void MemoryManager_SetThreadHeapCountdown(int64_t allowed);

// While one lives on a thread, that thread's test switches are off: the heap failure, the countdown
// and the allocation sites (allocation_sites.h) neither refuse nor list its requests, which the
// allocation count does not count. Each is as it was when the pause ends, the countdown as far from its
// end. For checks that run inside a refused step without being part of it (integrity_check.h).
class MemoryManagerTestSwitchesPause {
  public:
    MemoryManagerTestSwitchesPause();
    ~MemoryManagerTestSwitchesPause();
    MemoryManagerTestSwitchesPause(const MemoryManagerTestSwitchesPause&) = delete;
    MemoryManagerTestSwitchesPause& operator=(const MemoryManagerTestSwitchesPause&) = delete;

  private:
    bool m_heapFails, m_sitesOn, m_siteRefusalMuted;
    uint64_t m_allocations, m_refusedAfter;
};

// Advances the manager's frame counter; the frame calls it once per frame.
void MemoryManager_FrameCount();

// The next serial of the job-worker pool: unique across threads, starting at 0.
int64_t MemoryManager_NextJobSerial();
