#include "platform/system/system_heap_warming.h"

#include "platform/system/platform_thread.h"
#include "platform/system/sanitizer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>

#include <malloc.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

// Sanitized builds and other C libraries keep a heap of their own: there is nothing to warm there.
#if defined(__GLIBC__) && !defined(HC_ASAN)
#define HC_HEAP_WARMING 1
#endif

#ifdef HC_HEAP_WARMING
namespace {

// Below this expected growth the faults cost less than starting the thread.
constexpr size_t kMinimumBytes = 8 << 20;
// The heap's growth step while warming: far enough ahead for the thread to keep in front of the caller.
constexpr size_t kGrowthStep = 16 << 20;
// The C library's own growth pad, restored afterwards.
constexpr size_t kUsualGrowthPad = 128 << 10;
// Pages written in one call: short enough that the heap's next growth, which waits for it, is not held up.
constexpr size_t kStretch = 512 << 10;

uintptr_t PageDown(uintptr_t address) {
    static const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    return address & ~(page - 1);
}

// The heap's current end, from the kernel (the C library's own copy belongs to the allocating thread).
uintptr_t HeapEnd() {
    return static_cast<uintptr_t>(syscall(SYS_brk, 0));
}

} // namespace
#endif

struct SystemHeapWarmingState {
    std::atomic<bool> stop{false};
    uintptr_t start = 0;
    uintptr_t limit = 0;
    PlatformThreadHandle thread = 0;
};

#ifdef HC_HEAP_WARMING
namespace {

void Warm(void* argument) {
    auto* state = static_cast<SystemHeapWarmingState*>(argument);
    uintptr_t done = state->start;
    while (!state->stop.load(std::memory_order_acquire)) {
        const uintptr_t end = std::min(PageDown(HeapEnd()), state->limit);
        // The heap may have shrunk since: what lies past its end now is fresh again when it regrows.
        done = std::min(done, end);
        if (done == end) {
            if (end == state->limit) return;
            const timespec pause{0, 20000};
            nanosleep(&pause, nullptr);
            continue;
        }
        const size_t length = std::min<size_t>(end - done, kStretch);
        // Writing a page that is there already changes nothing; a range no longer mapped (the heap
        // shrank meanwhile) is found again above.
        if (madvise(reinterpret_cast<void*>(done), length, MADV_POPULATE_WRITE) != 0 && errno == EINVAL)
            return; // a kernel without it
        done += length;
    }
}

} // namespace
#endif

SystemHeapWarming::SystemHeapWarming(size_t expectedBytes) {
#ifdef HC_HEAP_WARMING
    if (expectedBytes < kMinimumBytes) return;
    auto* state = new SystemHeapWarmingState;
    state->start = PageDown(HeapEnd());
    state->limit = PageDown(state->start + expectedBytes);
    mallopt(M_TOP_PAD, static_cast<int>(kGrowthStep));
    if (PlatformThread_Create(&state->thread, Warm, state, PlatformThreadPriority::Default) != 0) {
        mallopt(M_TOP_PAD, static_cast<int>(kUsualGrowthPad));
        delete state;
        return;
    }
    m_state = state;
#else
    (void)expectedBytes;
#endif
}

SystemHeapWarming::~SystemHeapWarming() {
    if (m_state == nullptr) return;
    m_state->stop.store(true, std::memory_order_release);
    PlatformThread_Join(m_state->thread);
#ifdef HC_HEAP_WARMING
    mallopt(M_TOP_PAD, static_cast<int>(kUsualGrowthPad));
#endif
    delete m_state;
}
