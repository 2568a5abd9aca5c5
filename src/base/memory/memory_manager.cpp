// The memory manager: plain blocks, aligned blocks, routing to the size-class pools, the out-of-memory
// report and the statistics.
//
// Once enabled, requests of up to 512 bytes and of exactly 16384 bytes are pool elements (see
// size_class_pools.h); every other request is a plain block. Pool elements carry no header: a pointer is
// traced to its pool through the region table. Under AddressSanitizer the bytes of a pool element past the
// requested size stay poisoned.
//
// A plain block is size + 32 bytes of the system heap; the caller gets the address 32 bytes past the
// start. Header (offsets from its start): 0: eight zero bytes; 8: size, low 32 bits; 12: 0xDEADC0DE;
// 16: 0xBAADB00B; 20: size, high 32 bits. A pointer carries a header when the words 20 and 16 bytes before
// it hold the two magic words. Under AddressSanitizer the header is poisoned, so that writes in front of a
// block are reported, and the manager reads it through unchecked accessors.
//
// An aligned block is handed out at the first multiple of the alignment inside a larger raw block. When
// that moved the address, the word just before it holds the distance | 0x80000000 and the word before
// that the marker 0x1234ABCD.
#include "base/memory/memory_manager.h"

#include "base/console/console.h"
#include "base/memory/allocation_sites_take.h"
#include "base/memory/asan_poison.h"
#include "base/memory/bucket.h"
#include "base/memory/memory_manager_control.h"
#include "base/memory/memory_manager_lock.h"
#include "base/memory/memory_pool_bytes.h"
#include "base/memory/size_class_pools.h"
#include "platform/system/system_heap.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

constexpr size_t kHeaderSize = 32;
constexpr uint32_t kHeaderMagicA = 0xDEADC0DE;
constexpr uint32_t kHeaderMagicB = 0xBAADB00B;
constexpr uint32_t kAlignedMarker = 0x1234ABCD;
constexpr uint32_t kAlignedFlag = 0x80000000;

std::atomic<bool> s_poolsEnabled{false};
std::atomic<uint64_t> s_bytesHeld{0};
std::atomic<uint64_t> s_peakHeld{0};
std::atomic<int64_t> s_jobSerial{0};
std::atomic<int64_t> s_frameCount{0};

// Written by the start-up before other threads exist; read under the lock.
OutOfMemoryHandler s_outOfMemoryHandler = nullptr;

// Registered under the lock; read under the lock.
constexpr int kMaxPoolSources = 4;
PoolFreeBytesSource s_poolSources[kMaxPoolSources] = {};
std::thread::id s_handlerThread;

uint8_t* BytesOf(const void* p) {
    return static_cast<uint8_t*>(const_cast<void*>(p));
}

void NoteHeld(uint64_t size) {
    const uint64_t held = s_bytesHeld.fetch_add(size, std::memory_order_relaxed) + size;
    uint64_t peak = s_peakHeld.load(std::memory_order_relaxed);
    while (held > peak && !s_peakHeld.compare_exchange_weak(peak, held, std::memory_order_relaxed)) {
    }
}

void* AllocPlain(size_t size, bool clear) {
    if (size > kMemoryManagerLargestBlock) return nullptr;
    void* memory = clear ? std::calloc(1, size + kHeaderSize) : std::malloc(size + kHeaderSize);
    auto* raw = static_cast<uint8_t*>(memory);
    if (!raw) return nullptr;
    const uint64_t zero = 0;
    const uint32_t words[4] = {static_cast<uint32_t>(size), kHeaderMagicA, kHeaderMagicB,
                               static_cast<uint32_t>(static_cast<uint64_t>(size) >> 32)};
    std::memcpy(raw, &zero, sizeof zero);
    std::memcpy(raw + 8, words, sizeof words);
    Asan_Poison(raw, kHeaderSize);
    NoteHeld(size);
    return raw + kHeaderSize;
}

bool HasPlainHeader(const void* block) {
    const uint8_t* p = BytesOf(block);
    return Asan_PeekU32(p - 20) == kHeaderMagicA && Asan_PeekU32(p - 16) == kHeaderMagicB;
}

size_t PlainSize(const void* block) {
    const uint8_t* p = BytesOf(block);
    return static_cast<size_t>(Asan_PeekU32(p - 24)) | static_cast<size_t>(Asan_PeekU32(p - 12)) << 32;
}

void FreePlain(void* block) {
    s_bytesHeld.fetch_sub(PlainSize(block), std::memory_order_relaxed);
    std::free(BytesOf(block) - kHeaderSize);
}

// The raw block under an aligned block, or null when block is not one.
void* AlignedRaw(const void* block) {
    const uint8_t* p = BytesOf(block);
    const uint32_t distance = Asan_PeekU32(p - 4);
    if (!(distance & kAlignedFlag) || Asan_PeekU32(p - 8) != kAlignedMarker) return nullptr;
    void* raw = BytesOf(p - (distance & ~kAlignedFlag));
    return HasPlainHeader(raw) ? raw : nullptr;
}

// Finishes an element of the class of size for its caller.
[[gnu::always_inline]] inline void* PreparePoolElement(void* element, size_t size, bool clear) {
    const size_t elementSize = kSizeClassBytes[SizeClass_Index(size)];
    if (clear) std::memset(element, 0, elementSize);
    Asan_Poison(static_cast<uint8_t*>(element) + size, elementSize - size);
    return element;
}

// A block of size bytes from a pool or the heap, zero-filled when clear is set (a pool element whole).
void* AllocInner(size_t size, bool clear) {
    if (SizeClass_Serves(size) && s_poolsEnabled.load(std::memory_order_relaxed)) {
        if (void* element = SizeClass_Alloc(size)) return PreparePoolElement(element, size, clear);
    }
    return AllocPlain(size, clear);
}

struct Totals {
    uint64_t used, free, peak;
};

// Lock held.
Totals ComputeTotals() {
    uint64_t poolFree = SizeClass_FreeBytes() + static_cast<uint64_t>(g_InterpreterStackPool.FreeCount()) *
                                                    g_InterpreterStackPool.GetElementSize();
    for (PoolFreeBytesSource source : s_poolSources)
        if (source != nullptr) poolFree += source();
    const uint64_t heapUsed = SystemHeap_BytesInUse();
    return {heapUsed > poolFree ? heapUsed - poolFree : 0, poolFree,
            s_peakHeld.load(std::memory_order_relaxed)};
}

void PrintTotals(const Totals& totals) {
    const auto line = [](const char* format, uint64_t bytes) {
        if (bytes == 0) return;
        ReleaseConsole().Output(format, static_cast<long long>(bytes), static_cast<unsigned long long>(bytes),
                                static_cast<double>(static_cast<float>(bytes) / 1024.0f / 1024.0f));
    };
    line("Total memory used = %lld (0x%08llx) bytes %.2fMB\n", totals.used);
    line("Free memory = %lld (0x%08llx) bytes %.2fMB\n", totals.free);
    line("Peak memory used = %lld (0x%08llx) bytes %.2fMB\n", totals.peak);
}

} // namespace

void* MemoryManager_AllocPoolBlock(size_t size) {
    return AllocPlain(size, false);
}

void MemoryManager_FreePoolBlock(void* block) {
    FreePlain(block);
}

namespace {

thread_local uint64_t t_allocations = 0;
thread_local int64_t t_blocksHeld = 0;
thread_local bool t_heapFails = false;
// Requests numbered above this one (by t_allocations) are refused: the countdown of the test controls.
thread_local uint64_t t_refusedAfter = UINT64_MAX;
// Depth of MemoryManagerUnraisedScope on this thread, and whether a report is under way on it.
thread_local int t_unraised = 0;
thread_local bool t_reporting = false;
// The size of the last request reported refused on this thread.
thread_local size_t t_lastRefusedSize = 0;
// The allocation sites' switch (allocation_sites.h), and whether the request it last refused is answered
// muted: the reports made for it, by the manager or by its caller, call no handler.
thread_local bool t_sitesOn = false;
thread_local bool t_siteRefusalMuted = false;

bool CountdownRefuses() {
    return t_allocations > t_refusedAfter;
}

// Whether the allocation sites refuse the request (their switch is on). The mute of a refusal lasts
// until the thread's next request; the switch goes off at the first request after the refusal.
[[gnu::noinline]] bool RefusedAtSite(const char* file, int line) {
    t_siteRefusalMuted = false;
    switch (AllocationSites_Take(file, line)) {
    case SiteTake::Serve:
        return false;
    case SiteTake::Done:
        t_sitesOn = false;
        return false;
    case SiteTake::RefuseMuted:
        t_siteRefusalMuted = true;
        return true;
    case SiteTake::RefuseRaising:
        return true;
    }
    return false;
}

} // namespace

void MemoryManager_ReportOutOfMemory(size_t size) {
    t_lastRefusedSize = size;
    // A request refused while the report or its handler runs (their own allocations, under a heap that
    // is still exhausted) answers null without a report of its own: the handler never re-enters itself.
    if (t_reporting) return;
    t_reporting = true;
    struct Reset {
        ~Reset() { t_reporting = false; }
    } reset;
    OutOfMemoryHandler handler;
    {
        MemoryManagerLockGuard guard;
        handler = s_outOfMemoryHandler;
        if (!handler) return;
        PrintTotals(ComputeTotals());
        // The handler raises a script error, which only the thread that installed it may do, and only
        // where the caller can take it.
        if (std::this_thread::get_id() != s_handlerThread || t_unraised > 0 || t_siteRefusalMuted) return;
    }
    char message[1024];
    MemoryManager_FormatOutOfMemory(message, sizeof message, size);
    handler(message, 1);
}

void MemoryManager_FormatOutOfMemory(char* message, size_t capacity, size_t size) {
    std::snprintf(message, capacity, "Memory allocation failed: Attempting to allocate %llu bytes\n",
                  static_cast<unsigned long long>(size));
}

size_t MemoryManager_LastRefusedSize() {
    return t_lastRefusedSize;
}

MemoryManagerUnraisedScope::MemoryManagerUnraisedScope() {
    ++t_unraised;
}

MemoryManagerUnraisedScope::~MemoryManagerUnraisedScope() {
    --t_unraised;
}

namespace {

// MemoryManager_Alloc when the thread's own lists have no element at hand.
[[gnu::noinline]] void* AllocReported(size_t size, bool clear) {
    void* block = t_heapFails || CountdownRefuses() ? nullptr : AllocInner(size, clear);
    if (!block) {
        MemoryManager_ReportOutOfMemory(size);
        return nullptr;
    }
    ++t_blocksHeld;
    return block;
}

} // namespace

MemoryManagerTestSwitchesPause::MemoryManagerTestSwitchesPause()
    : m_heapFails(t_heapFails), m_sitesOn(t_sitesOn), m_siteRefusalMuted(t_siteRefusalMuted),
      m_allocations(t_allocations), m_refusedAfter(t_refusedAfter) {
    t_heapFails = false;
    t_sitesOn = false;
    t_refusedAfter = UINT64_MAX;
}

MemoryManagerTestSwitchesPause::~MemoryManagerTestSwitchesPause() {
    t_heapFails = m_heapFails;
    t_sitesOn = m_sitesOn;
    t_siteRefusalMuted = m_siteRefusalMuted;
    t_allocations = m_allocations;
    t_refusedAfter = m_refusedAfter;
}

uint64_t MemoryManager_ThreadAllocationCount() {
    return t_allocations;
}

int64_t MemoryManager_ThreadBlocksHeld() {
    return t_blocksHeld;
}

void MemoryManager_SetThreadHeapFailure(bool on) {
    t_heapFails = on;
}

void MemoryManager_SetThreadHeapCountdown(int64_t allowed) {
    t_refusedAfter = allowed < 0 ? UINT64_MAX : t_allocations + static_cast<uint64_t>(allowed);
}

void MemoryManager_SetThreadSiteSwitch(bool on) {
    t_sitesOn = on;
    t_siteRefusalMuted = false;
}

void* MemoryManager_Alloc(size_t size, const char* file, int line, bool clear) {
    ++t_allocations;
    if (t_sitesOn && size != 0 && RefusedAtSite(file, line)) [[unlikely]] {
        MemoryManager_ReportOutOfMemory(size);
        return nullptr;
    }
    // The threads' lists only fill once the pools are on, so an element at hand needs no further check.
    if ((size - 1 < 512 || size == 16384) && !CountdownRefuses()) {
        if (void* element = SizeClass_AllocCached(size)) {
            ++t_blocksHeld;
            return PreparePoolElement(element, size, clear);
        }
    }
    if (size == 0) return nullptr;
    return AllocReported(size, clear);
}

void* MemoryManager_AllocAligned(size_t size, size_t alignment, const char* file, int line, bool clear) {
    ++t_allocations;
    if (size == 0 || alignment == 0 || (alignment & (alignment - 1)) != 0 || alignment > kAlignedFlag)
        return nullptr;
    if (size > SIZE_MAX - (alignment - 1)) return nullptr;
    if (t_sitesOn && RefusedAtSite(file, line)) [[unlikely]]
        return nullptr;
    // A pool element needs no moving: its class is at least the alignment and it is aligned to its class.
    auto* raw = t_heapFails || CountdownRefuses() ? nullptr
                                                  : static_cast<uint8_t*>(AllocInner(size + alignment - 1, false));
    if (!raw) return nullptr;
    ++t_blocksHeld;
    const uintptr_t address = reinterpret_cast<uintptr_t>(raw);
    uint8_t* block = raw + ((alignment - address % alignment) % alignment);
    if (clear) std::memset(block, 0, size);
    if (block != raw) {
        const uint32_t words[2] = {kAlignedMarker, static_cast<uint32_t>(block - raw) | kAlignedFlag};
        std::memcpy(block - 8, words, sizeof words);
        Asan_Poison(raw, block - raw);
    }
    return block;
}

namespace {

// MemoryManager_Free when the thread's own lists cannot take block at once.
[[gnu::noinline]] void FreeUncached(void* block) {
    if (SizeClass_Free(block)) return;
    if (HasPlainHeader(block)) {
        FreePlain(block);
    } else if (void* raw = AlignedRaw(block)) {
        FreePlain(raw);
    } else {
        ++t_blocksHeld; // handed out by the system heap directly, never counted
        std::free(block);
    }
}

} // namespace

void MemoryManager_Free(void* block) {
    if (!block) return;
    --t_blocksHeld;
    if (!SizeClass_FreeCached(block)) FreeUncached(block);
}

void MemoryManager_FreeWrap(void* block) {
    MemoryManager_Free(block);
}

void* MemoryManager_Realloc(void* block, size_t size, const char* file, int line) {
    if (!block) return MemoryManager_Alloc(size, file, line, true);
    size_t oldSize = SizeClass_ElementSizeOf(block);
    if (oldSize) {
        // The whole element is the caller's from now on: it may be kept as it is, or copied whole.
        Asan_Unpoison(block, oldSize);
    } else if (HasPlainHeader(block)) {
        oldSize = PlainSize(block);
    } else if (void* raw = AlignedRaw(block)) {
        oldSize = PlainSize(raw) - static_cast<size_t>(BytesOf(block) - BytesOf(raw));
    } else {
        DebugConsole().Output("Why are we reallocing a block that we didn't alloc?!\n");
        return nullptr;
    }
    if (size == oldSize) return block;
    if (size == 0) {
        MemoryManager_Free(block);
        return nullptr;
    }
    void* moved = MemoryManager_Alloc(size, file, line, true);
    if (!moved) return nullptr;
    std::memcpy(moved, block, size < oldSize ? size : oldSize);
    MemoryManager_Free(block);
    return moved;
}

void* MemoryManager_ReallocInPlace(void** block, size_t size, const char* file, int line) {
    void* result = MemoryManager_Realloc(*block, size, file, line);
    if (result || size == 0) *block = result;
    return result;
}

bool MemoryManager_IsAllocated(const void* block) {
    if (!block) return false;
    return HasPlainHeader(block) || AlignedRaw(block) != nullptr;
}

void MemoryManager_GetHeapTotals(uint64_t* used, uint64_t* free, uint64_t* peak) {
    MemoryManagerLockGuard guard;
    const Totals totals = ComputeTotals();
    *used = totals.used;
    *free = totals.free;
    *peak = totals.peak;
}

uint64_t MemoryManager_PoolBytes() {
    MemoryManagerLockGuard guard;
    return SizeClass_HeldBytes();
}

void MemoryManager_DumpMemory(MemoryDumpCallback callback, void* user, bool quiet) {
    MemoryManagerLockGuard guard;
    const Totals totals = ComputeTotals();
    if (callback) {
        if (totals.used) callback(user, "totalUsed", static_cast<int64_t>(totals.used));
        if (totals.free) callback(user, "free", static_cast<int64_t>(totals.free));
        if (totals.peak) callback(user, "peakUsage", static_cast<int64_t>(totals.peak));
    }
    if (!quiet) PrintTotals(totals);
}

void MemoryManager_AddPoolFreeBytesSource(PoolFreeBytesSource source) {
    MemoryManagerLockGuard guard;
    for (PoolFreeBytesSource& slot : s_poolSources) {
        if (slot == source) return;
        if (slot == nullptr) {
            slot = source;
            return;
        }
    }
}

void MemoryManager_Enable() {
    MemoryManagerLockGuard guard; // makes the lock before any other thread can race for it
    s_poolsEnabled.store(true, std::memory_order_relaxed);
}

void MemoryManager_SetOutOfMemoryHandler(OutOfMemoryHandler handler) {
    MemoryManagerLockGuard guard;
    s_outOfMemoryHandler = handler;
    s_handlerThread = std::this_thread::get_id();
}

void MemoryManager_TraceEvent(const char*, ...) {}

void MemoryManager_FrameCount() {
    s_frameCount.fetch_add(1, std::memory_order_relaxed);
}

int64_t MemoryManager_NextJobSerial() {
    return s_jobSerial.fetch_add(1, std::memory_order_relaxed);
}
