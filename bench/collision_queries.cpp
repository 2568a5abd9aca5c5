// place_meeting and collision_rectangle among 2,000 instances scattered over a 4000 x 4000 room (box
// sprites of 16 to 48 pixels, a tenth of them turned), asked of one object that all of them belong to.
// One iteration is 1,000 queries at fixed random places: place_meeting moves self's 24-pixel mask
// there, collision_rectangle asks a 32-pixel square.
//
// The peer, in the same program over the same world and queries, is the brute-force walk: the
// object is flagged managed while the rollback code's managed-instance mode is on, so every query
// walks the object's 2,000 instances and tests each (the list walk the queries use for objects with
// few instances). Both count the same hits.
#include "instance/builtins/builtin_entries.h"
#include "instance/instances/collision_tree.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_id_map.h"
#include "instance/instances/object.h"
#include "instance/instances/room_instances.h"
#include "instance/saving/managed_mode.h"
#include "runtime/gc/gc.h"
#include "runtime/values/rvalue.h"
#include "sprite/sprite.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr int kInstances = 2000;
constexpr int kQueries = 1000;
constexpr float kRoom = 4000;

int32_t BoxSprite(int32_t size) {
    const int32_t index = Sprite_AddEmpty();
    CSprite* sprite = Sprite_Get(index);
    sprite->width = sprite->height = size;
    sprite->frameCount = 1;
    sprite->bboxRight = sprite->bboxBottom = static_cast<float>(size - 1);
    return index;
}

// The room, its instances and the queries' places, made once for every benchmark.
struct World {
    CRoomInstances room;
    CInstance* self = nullptr;
    std::vector<float> xs, ys;

    World() {
        g_GCEnabled = false;
        Object_Insert(new CObject(0));
        Object_Insert(new CObject(1));
        Room_Current = &room;
        std::mt19937 rng(2026);
        std::uniform_real_distribution<float> where(0, kRoom), angle(0, 360);
        std::uniform_int_distribution<int> size(16, 48), tenth(0, 9);
        for (int i = 0; i < kInstances; ++i) {
            CInstance* instance = room.CreateInstance(where(rng), where(rng), 0);
            instance->SetSpriteIndex(BoxSprite(size(rng)));
            if (tenth(rng) == 0) instance->SetImageAngle(angle(rng));
        }
        self = room.CreateInstance(0, 0, 1);
        self->SetSpriteIndex(BoxSprite(24));
        for (int i = 0; i < kQueries; ++i) {
            xs.push_back(where(rng));
            ys.push_back(where(rng));
        }
    }
};

World& TheWorld() {
    static World world;
    return world;
}

// state.range(0): 1 walks the object's instances, 0 lets the queries use the tree.
void UseWalk(bool walk) {
    Instance_SetManagedMode(walk);
    if (walk)
        Object_Get(0)->flags |= COBJECT_MANAGED;
    else
        Object_Get(0)->flags &= ~COBJECT_MANAGED;
}

RValue Number(double value) {
    RValue number{};
    RValue_SetReal(&number, value);
    return number;
}

// Runs the world's queries through hit(world, i), which answers whether query i met something.
template <typename Hit> void RunQueries(benchmark::State& state, Hit&& hit) {
    World& world = TheWorld();
    UseWalk(state.range(0) != 0);
    int64_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (int i = 0; i < kQueries; ++i)
            hits += hit(world, i);
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = static_cast<double>(hits);
    UseWalk(false);
}

void BM_PlaceMeeting(benchmark::State& state) {
    RunQueries(state, [](World& world, int i) {
        RValue args[3] = {Number(world.xs[i]), Number(world.ys[i]), Number(0)};
        RValue result{};
        F_PlaceMeeting(&result, world.self, world.self, 3, args);
        return result.val != 0;
    });
}

void BM_CollisionRectangle(benchmark::State& state) {
    RunQueries(state, [](World& world, int i) {
        RValue args[7] = {Number(world.xs[i]),
                          Number(world.ys[i]),
                          Number(world.xs[i] + 32),
                          Number(world.ys[i] + 32),
                          Number(0),
                          Number(0),
                          Number(1)};
        RValue result{};
        F_CollisionRectangle(&result, world.self, world.self, 7, args);
        return RValue_GetKind(&result) == RVK_REF;
    });
}

} // namespace

BENCHMARK(BM_PlaceMeeting)->ArgName("walk")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CollisionRectangle)->ArgName("walk")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
