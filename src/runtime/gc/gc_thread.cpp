#include "runtime/gc/gc_thread.h"

#include "base/console/console_printf.h"
#include "base/memory/memory_manager.h"
#include "base/threads/mutex.h"
#include "base/threads/thread.h"
#include "base/time/game_clock.h"
#include "base/time/timing.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_array.h"
#include "runtime/gc/gc_state.h"
#include "runtime/gc/gc_sweep.h"
#include "runtime/gc/gc_young.h"
#include "runtime/values/object_container.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/value_pool.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace {

constexpr int64_t kMaxDeadline = 40000;
// The room a full collection leaves in the list of swept objects: a frame's young garbage at a high
// allocation rate.
constexpr int32_t kSweptReserve = 16384;
constexpr double kSleepShrink = 0.7;
constexpr double kSleepGrowth = 0.02;

struct HandOver {
    QXObjectBase** objects = nullptr; // filled by the main thread between hand-overs
    int32_t count = 0;
    int32_t capacity = 0;
    int32_t published = 0; // the count the thread frees, stored before requests is raised
    std::atomic<uint32_t> requests{0};
    std::atomic<uint32_t> done{0};
    std::atomic<int64_t> freeTime{0};
};

HandOver g_HandOver;
GCReleaseChain g_Chain;
Thread* g_GCThread = nullptr;
// The game's frame rate as the main thread last saw it: the game clock itself is main-thread only.
std::atomic<double> g_FrameRate{30.0};
Mutex* g_GCTermMutex = nullptr;
// Set by GC_HoldThread: hand-overs are freed at once.
bool g_ThreadHeld = false;

QXObjectBase** g_DisposeQueue = nullptr;
int32_t g_DisposeCount = 0;
int32_t g_DisposeCapacity = 0;

// Without room for the item (the heap refused) it is left out: a value or an array it stands for is
// kept, never freed, and a dispose it stands for is not called.
template <typename T> void Append(T*& items, int32_t& count, int32_t& capacity, T item) {
    if (!GC_GrowArray(items, capacity, int64_t{count} + 1, 16)) return;
    items[count++] = item;
}

bool StopRequested(Thread* thread) {
    thread->termMutex->Lock();
    const bool stop = thread->stop;
    thread->termMutex->Unlock();
    return stop;
}

// Deletes the arrays on the chain, whose deferred elements the main thread has drained since.
void DeleteChainArrays() {
    for (int32_t i = g_Chain.arraysToDeleteCount; i-- > 0;) {
        QXObjectBase* array = g_Chain.arraysToDelete[i];
        if (array == nullptr)
            Console_Printf("NULL array found in free list\n");
        else
            delete array;
    }
    g_Chain.arraysToDeleteCount = 0;
}

// Frees one published hand-over list: first the arrays of the previous list, then every object of
// this list.
void FreePublished() {
    DeleteChainArrays();
    const int32_t count = g_HandOver.published;
    for (int32_t i = 0; i < count; ++i)
        GC_FreeAndRecycle(g_HandOver.objects[i], false, &g_Chain);
}

int GC_ThreadMain(Thread* thread) {
    int64_t sleep = 0;
    int64_t previous = -1;
    while (!StopRequested(thread)) {
        const int64_t now = Timing_GetMicroseconds();
        const bool pending = g_HandOver.done.load(std::memory_order_relaxed) !=
                             g_HandOver.requests.load(std::memory_order_acquire);
        int64_t deadline = now;
        if (previous >= 0) {
            const double fps = g_FrameRate.load(std::memory_order_relaxed);
            const int64_t period = static_cast<int64_t>(1000000.0 / (fps >= 2.0 ? fps : 1.0));
            const int64_t span = pending ? now - previous : period;
            deadline = now + std::min({span, period, kMaxDeadline});
        }
        previous = now;
        if (pending) FreePublished();
        // Each pass of the loop records the time it spent freeing (none when nothing was handed over).
        g_HandOver.freeTime.store(pending ? Timing_GetMicroseconds() - now : 0, std::memory_order_relaxed);
        if (pending) g_HandOver.done.fetch_add(1, std::memory_order_release);
        const int64_t left = deadline - Timing_GetMicroseconds();
        if (kSleepShrink * static_cast<double>(left) < static_cast<double>(sleep))
            sleep = static_cast<int64_t>(kSleepShrink * static_cast<double>(left));
        else
            sleep += static_cast<int64_t>(kSleepGrowth * static_cast<double>(left - sleep));
        sleep = std::max<int64_t>(0, sleep);
        Timing_Sleep(sleep, false);
    }
    return 0;
}

void ReleaseDeferred(GCDeferredValue& deferred) {
    RValue& value = deferred.value;
    switch (value.kind & RVK_MASK) {
    case RVK_ARRAY:
        if (value.arr != nullptr) --value.arr->refCount;
        break;
    case RVK_STRING:
        RefCountedString_Release(value.str);
        break;
    default:
        Console_Printf("Invalid rval found in decref list\n");
        break;
    }
    if (RValue* slot = deferred.poolSlot) {
        ValuePool_Link(slot) = g_Chain.slotHead;
        if (g_Chain.slotHead == nullptr) g_Chain.slotTail = slot;
        g_Chain.slotHead = slot;
        ++g_Chain.slotCount;
    }
}

} // namespace

void GCReleaseChain::HandOver(RValue* value, bool poolSlot) {
    const uint32_t kind = value->kind & RVK_MASK;
    if (kind == RVK_STRING || kind == RVK_ARRAY) {
        Append(deferred, deferredCount, deferredCapacity,
               GCDeferredValue{*value, poolSlot ? value : nullptr});
    } else {
        if (RValue_NeedsRelease(value->kind)) RValue_Free(value);
        if (poolSlot) {
            ValuePool_Link(value) = slotHead;
            if (slotHead == nullptr) slotTail = value;
            slotHead = value;
            ++slotCount;
        }
    }
    if (!poolSlot || kind == RVK_STRING || kind == RVK_ARRAY) {
        value->v64 = 0;
        value->flags = 0;
        value->kind = RVK_UNSET;
    }
}

void GCReleaseChain::AddArrayToDelete(QXObjectBase* array) {
    Append(arraysToDelete, arraysToDeleteCount, arraysToDeleteCapacity, array);
}

void GCReleaseChain::AddRecycled(QXObjectBase* object) {
    const int32_t kind = object->objectKind;
    object->recycleNext = recycleHead[kind];
    object->recyclePrevious = nullptr;
    if (recycleHead[kind] == nullptr) recycleTail[kind] = object;
    recycleHead[kind] = object;
}

void GC_FreeAndRecycle(QXObjectBase* object, bool keepSlotMap, GCReleaseChain* chain) {
    object->Free(keepSlotMap, chain);
    if (ObjectKind_IsRecycled(object->objectKind))
        chain->AddRecycled(object);
    else if (object->objectKind == OBJECT_KIND_ARRAY)
        chain->AddArrayToDelete(object);
    else
        delete object;
}

void GC_StartThread() {
    if (g_GCThread != nullptr) return;
    g_GCTermMutex = new Mutex("TermMutex");
    g_GCThread = new Thread();
    g_GCThread->termMutex = g_GCTermMutex;
    if (!g_GCThread->Start(GC_ThreadMain, nullptr, "GC Thread", 1)) {
        Console_Printf("GC Thread could not start (%u)\n", g_GCThread->lastError);
        delete g_GCThread;
        delete g_GCTermMutex;
        g_GCThread = nullptr;
        g_GCTermMutex = nullptr;
    }
}

void GC_StopThread() {
    if (g_GCThread == nullptr) return;
    GC_WaitForThread();
    g_GCTermMutex->Lock();
    g_GCThread->stop = true;
    g_GCTermMutex->Unlock();
    g_GCThread->Wait();
    delete g_GCThread;
    delete g_GCTermMutex;
    g_GCThread = nullptr;
    g_GCTermMutex = nullptr;
    // The arrays of the thread's last list wait on the chain for a pass that will not come.
    GC_FlushReleases();
    DeleteChainArrays();
}

void GC_HandOverSwap(QXObjectBase**& objects, int32_t& count, int32_t& capacity) {
    std::swap(g_HandOver.objects, objects);
    std::swap(g_HandOver.capacity, capacity);
    g_HandOver.count = count;
    count = 0;
}

void GC_HandOverPublish(bool toThread) {
    if (toThread && g_GCThread != nullptr && !g_ThreadHeld) {
        if (g_HandOver.count == 0) {
            g_HandOver.freeTime.store(0, std::memory_order_relaxed);
            return;
        }
        g_HandOver.published = g_HandOver.count;
        g_HandOver.requests.fetch_add(1, std::memory_order_release);
        return;
    }
    // Freed at once on the main thread, through the chain all the same: an object freed early in the
    // list must not be touched by the release of a reference to it from one freed later (arrays are
    // counted), so every release waits until all are freed, and the arrays until the releases are done.
    for (int32_t i = 0; i < g_HandOver.count; ++i)
        GC_FreeAndRecycle(g_HandOver.objects[i], false, &g_Chain);
    GC_FlushReleases();
    DeleteChainArrays();
}

bool GC_ThreadIdle() {
    return g_HandOver.done.load(std::memory_order_acquire) ==
           g_HandOver.requests.load(std::memory_order_relaxed);
}

void GC_WaitForThread() {
    while (!GC_ThreadIdle())
        Thread_Sleep(0);
}

void GC_HoldThread(bool held) {
    if (held) GC_WaitForThread();
    g_ThreadHeld = held;
}

void GC_NoteFrameRate() {
    g_FrameRate.store(GameClock_GetFps(), std::memory_order_relaxed);
}

int64_t GC_GetThreadFreeTime() {
    return g_HandOver.freeTime.load(std::memory_order_relaxed);
}

void GC_FlushReleases() {
    GC_WaitForThread(); // the chain is the thread's while it frees a list
    for (int32_t kind = 0; kind < OBJECT_KIND_COUNT; ++kind) {
        if (g_Chain.recycleHead[kind] == nullptr) continue;
        GC_RecycleList(kind, g_Chain.recycleHead[kind], g_Chain.recycleTail[kind]);
        g_Chain.recycleHead[kind] = g_Chain.recycleTail[kind] = nullptr;
    }
    for (int32_t i = g_Chain.deferredCount; i-- > 0;)
        ReleaseDeferred(g_Chain.deferred[i]);
    g_Chain.deferredCount = 0;
    ValuePool_ReturnChain(g_Chain.slotHead, g_Chain.slotTail, g_Chain.slotCount);
    g_Chain.slotHead = g_Chain.slotTail = nullptr;
    g_Chain.slotCount = 0;
    g_HandOver.count = 0;
}

void GC_QueueDispose(QXObjectBase* object) {
    Append(g_DisposeQueue, g_DisposeCount, g_DisposeCapacity, object);
}

void GC_RunDisposes() {
    for (int32_t i = 0; i < g_DisposeCount; ++i) {
        GC_CallDisposeProperty(g_DisposeQueue[i]);
        g_DisposeQueue[i]->flags |= OBJECT_DISPOSED;
    }
    g_DisposeCount = 0;
}

// Finishes a pass whose sweep has started, hands over what young collections have freed, waits for
// the thread when it is in use, runs pending disposes and drains the chain.
static void SettleThread() {
    GC_FinishPassPastMarking();
    if (g_GC.youngSwept.count > 0) GC_HandOverSwept(g_GC.youngSwept, true);
    if (g_GC.threadInUse) GC_WaitForThread();
    GC_RunDisposes();
    GC_FlushReleases();
}

void GC_FullCollect() {
    if (!g_GCEnabled || g_GC.headless) return;
    const bool frameWork = g_GC.frameWorkEnabled;
    g_GC.frameWorkEnabled = true;
    GC_Collect(4);
    SettleThread();
    // Lists change buffers at each hand-over: the young collections' list may now have one never
    // grown. Growing it here, not in the first young collection of a frame step, also puts the heap's
    // tidying after the mass of frees just done (measured at 2 ms) into the full collection. A list
    // refused the room here grows when the young sweep needs it (which answers a refusal there).
    (void)GC_ReserveSwept(g_GC.youngSwept, kSweptReserve);
    g_GC.frameWorkEnabled = frameWork;
}

void GC_ResetGenerations() {
    SettleThread();
    GC_MergeRemembered(INT32_MAX);
    GC_YoungForgetKept();
    GC_YoungFreeLists();
    g_GC.youngTracking = false;
    g_GC.passStartPutOff = false;
    g_GC.setRefused = g_GC.setsRebuilding = false;
    g_GC.nextTarget = 0;
    g_GC.gcFrame = 0;
    // With no object left the remembered sets start again empty. Objects that outlive the reset (what
    // the engine's roots still hold, the global object) keep their entries: what an older one holds of a
    // younger one stays on record, and the global object stays the root of every full collection.
    const bool nothingLeft = g_GC.slots.liveCount == 0;
    for (GCGeneration& record : g_GC.generations) {
        // Emptied either way: a set left without its block refuses what is added, which is answered
        // there.
        if (nothingLeft && record.remembered != nullptr) (void)record.remembered->Init(record.remembered->Capacity());
        record.rootCount = 0;
        record.ResetRange();
        record.baselineMarked = record.baselineCollected = 0;
        record.lastMarked = record.lastCollected = 0;
        record.collectedRatio = 4096.0f;
        record.previousMaxAge = record.maxAge = 0;
        record.referenceGeneration = 0;
    }
    if (g_GC.globalObject != nullptr) GC_Remember(kGCGenerations - 1, g_GC.globalObject);
    // They also stay within their generations' ranges, and so collectable once they are let go.
    for (int32_t slot = 0; slot < g_GC.slots.capacity; ++slot)
        if (g_GC.slots.objects[slot] != nullptr) g_GC.generations[g_GC.slots.generations[slot]].IncludeSlot(slot);
}

void GC_FlushAndFree() {
    SettleThread();
    (void)GC_SetGlobalObject(nullptr); // forgetting asks for no memory
    GC_SetRootContainer(nullptr);
}

void GC_SetHeadless(bool headless) {
    g_GC.headless = headless;
}
