// The collector under a game-like load: 1,000,000 live script objects, a mutator making 10,000 new
// structs a frame (a few replace live ones, the rest are garbage at once), and one collection step per
// frame at the default budget. Reports the distribution of step times (median, 99th percentile, max),
// how long garbage waits (the frames from one watched garbage struct a frame becoming garbage to its
// sweep, and the most garbage pending in frames' worth of allocation), the time of a full collection,
// and struct member get/set by id.
#include "runtime/gc/gc.h"
#include "base/time/game_clock.h"
#include "base/time/timing.h"
#include "runtime/gc/gc_thread.h"
#include "runtime/values/object_container.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/weak_ref.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <new>
#include <random>
#include <utility>
#include <vector>

namespace {

constexpr int32_t kLiveObjects = 1000000;
constexpr int32_t kPerArray = 1000;
constexpr int32_t kNewPerFrame = 10000;
constexpr int32_t kKeptPerFrame = 100;
constexpr int64_t kFrameMicroseconds = 16667;

RValue ObjectValue(QXObjectBase* object, uint32_t kind) {
    RValue value{};
    value.obj = object;
    value.kind = kind;
    return value;
}

void StoreInto(QXObjectBase* holder, RValue* slot, const RValue& value) {
    GC_PushOwner(holder);
    RValue_Copy(slot, &value);
    GC_PopOwner();
}

QXObjectBase* NewStruct(int32_t member) {
    QXObjectBase* object = GC_AllocObject(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    RValue* slot = object->GetOrCreateSlotById(member);
    slot->val = member;
    slot->kind = RVK_NUMBER;
    return object;
}

// The global object holds arrays of kPerArray structs each: kLiveObjects structs in all.
struct World {
    QXObjectBase* global = nullptr;
    std::vector<RefDynamicArrayOfRValue*> arrays;

    World() {
        GC_StartThread();
        GC_SetLoadingGameData(true);
        global = GC_AllocObject(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
        auto* container = new GCObjectContainer();
        StoreInto(global, global->GetOrCreateSlotById(0), ObjectValue(container, RVK_OBJECT));
        GC_SetRootContainer(container);
        if (!GC_SetGlobalObject(global)) throw std::bad_alloc();
        GC_SetLoadingGameData(false);
        for (int32_t a = 0; a < kLiveObjects / kPerArray; ++a) {
            RefDynamicArrayOfRValue* array = RefArray_New();
            StoreInto(global, global->GetOrCreateSlotById(1 + a), ObjectValue(array, RVK_ARRAY));
            RValue arrayValue = ObjectValue(array, RVK_ARRAY);
            for (int32_t i = kPerArray - 1; i >= 0; --i) {
                RValue element = ObjectValue(NewStruct(i), RVK_OBJECT);
                (void)RValue_ArraySetValue(&arrayValue, &element, global, i);
            }
            arrays.push_back(array);
        }
        GC_FullCollect();
        GC_FullCollect();
    }
};

World& TheWorld() {
    static World world;
    return world;
}

void BM_GC_FrameStep(benchmark::State& state) {
    World& world = TheWorld();
    GC_SetBudget(100);
    GameClock_SetFps(60);
    std::mt19937 random(7);
    const int32_t steadyLive = GC_GetLiveCount();
    std::vector<double> steps;
    int32_t maxPending = 0;
    // One garbage struct a frame is watched through a weak reference that the root container keeps:
    // the frame it was made in, until the sweep clears the reference.
    std::deque<std::pair<CWeakRef*, int32_t>> watched;
    int32_t frame = 0;
    int32_t maxWait = 0;
    for (auto _ : state) {
        const int64_t frameStart = Timing_GetMicroseconds();
        for (int32_t i = 0; i < kNewPerFrame; ++i) {
            QXObjectBase* object = NewStruct(i & 7);
            if (i < kKeptPerFrame) {
                RefDynamicArrayOfRValue* array = world.arrays[random() % world.arrays.size()];
                StoreInto(array, &array->items[random() % kPerArray], ObjectValue(object, RVK_OBJECT));
            } else if (i == kKeptPerFrame) {
                CWeakRef* watch = WeakRef_Create(object);
                if (!GC_AddToRootContainer(watch)) state.SkipWithError("the root set refused a watch");
                watched.emplace_back(watch, frame);
            }
        }
        const int64_t start = Timing_GetMicroseconds();
        GC_Collect(-1);
        const int64_t elapsed = Timing_GetMicroseconds() - start;
        state.SetIterationTime(static_cast<double>(elapsed) / 1e6);
        // The rest of a 60 Hz frame, in which the game would draw and the "GC Thread" frees.
        const int64_t frameEnd = frameStart + kFrameMicroseconds;
        if (Timing_GetMicroseconds() < frameEnd) Timing_Sleep(frameEnd - Timing_GetMicroseconds(), true);
        steps.push_back(static_cast<double>(elapsed));
        maxPending = std::max(maxPending, GC_GetLiveCount() - steadyLive);
        for (auto it = watched.begin(); it != watched.end();) {
            if (it->first->target != nullptr) {
                maxWait = std::max(maxWait, frame - it->second);
                ++it;
                continue;
            }
            GC_RemoveFromRootContainer(it->first);
            it = watched.erase(it);
        }
        ++frame;
    }
    std::sort(steps.begin(), steps.end());
    state.counters["median_us"] = steps[steps.size() / 2];
    state.counters["p99_us"] = steps[steps.size() * 99 / 100];
    state.counters["max_us"] = steps.back();
    state.counters["garbage_wait_frames_max"] = maxWait + 1;
    state.counters["garbage_frames_max"] = static_cast<double>(maxPending) / kNewPerFrame;
}
BENCHMARK(BM_GC_FrameStep)->UseManualTime()->Iterations(600)->Unit(benchmark::kMicrosecond);

void BM_GC_FullCollection(benchmark::State& state) {
    TheWorld();
    for (auto _ : state) {
        const int64_t start = Timing_GetMicroseconds();
        GC_FullCollect();
        state.SetIterationTime(static_cast<double>(Timing_GetMicroseconds() - start) / 1e6);
    }
    state.counters["live"] = GC_GetLiveCount();
}
BENCHMARK(BM_GC_FullCollection)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_Struct_MemberSetGetById(benchmark::State& state) {
    QXObjectBase* object = NewStruct(0);
    for (int32_t id = 0; id < 8; ++id)
        object->GetOrCreateSlotById(100000 + id)->kind = RVK_NUMBER;
    int32_t id = 0;
    double sum = 0;
    for (auto _ : state) {
        RValue* slot = object->GetOrCreateSlotById(100000 + (id & 7));
        slot->val = id;
        sum += object->GetSlot(100000 + ((id + 3) & 7))->val;
        ++id;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_Struct_MemberSetGetById)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
