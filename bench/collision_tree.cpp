// The collision tree under the load of a busy room: 10,000 boxes of 16 to 32 pixels spread over
// -500..2500 on both axes, every one moving each step (up to 4 pixels per axis, bouncing at the
// edges) and then asking one box query of its own box. One iteration is one step: every box's entry
// refreshed (removed under its old box, inserted under the new) and 10,000 queries.
//
// Peers in the same program, fed the same boxes and the same motion: a brute-force loop over all
// pairs, and Box2D's dynamic tree (b2DynamicTree) in its natural use: MoveProxy with the step's
// displacement (it re-inserts only boxes that left their fattened box), Query with a callback that
// keeps the exact overlaps. Box2D runs twice: with the boxes in pixels, and scaled to metres at 32
// pixels a metre (the sizes its fattening margin of 0.1 is made for). Every variant counts the same
// overlaps ("hits": those of the last step, which every variant reaches after the same steps).
#include "instance/instances/rtree.h"

#include <benchmark/benchmark.h>
#include <box2d/b2_dynamic_tree.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int kBoxes = 10000;
constexpr float kLow = -500, kHigh = 2500;

struct Box {
    float min[2], max[2];
    float velocity[2];
};

std::vector<Box> MakeBoxes() {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> position(kLow, kHigh - 32), size(16, 32), speed(-4, 4);
    std::vector<Box> boxes(kBoxes);
    for (Box& box : boxes) {
        box.min[0] = position(rng);
        box.min[1] = position(rng);
        box.max[0] = box.min[0] + size(rng);
        box.max[1] = box.min[1] + size(rng);
        box.velocity[0] = speed(rng);
        box.velocity[1] = speed(rng);
    }
    return boxes;
}

void Move(Box& box) {
    for (int axis = 0; axis < 2; ++axis) {
        if (box.min[axis] + box.velocity[axis] < kLow || box.max[axis] + box.velocity[axis] > kHigh)
            box.velocity[axis] = -box.velocity[axis];
        box.min[axis] += box.velocity[axis];
        box.max[axis] += box.velocity[axis];
    }
}

bool Overlap(const Box& a, const Box& b) {
    return a.min[0] <= b.max[0] && b.min[0] <= a.max[0] && a.min[1] <= b.max[1] && b.min[1] <= a.max[1];
}

using BoxTree = RTree<Box*, float, float, 6, 2>;

void BM_CollisionTree(benchmark::State& state) {
    std::vector<Box> boxes = MakeBoxes();
    BoxTree tree;
    for (Box& box : boxes)
        tree.Insert(box.min, box.max, &box);
    int64_t hits = 0;
    for (auto _ : state) {
        for (Box& box : boxes) {
            const Box old = box;
            Move(box);
            // As the tree refresh of a moved instance: out under the old box, in under the new.
            tree.Remove(old.min, old.max, &box);
            tree.Insert(box.min, box.max, &box);
        }
        hits = 0;
        for (Box& box : boxes)
            hits += tree.Search(box.min, box.max, [](Box*) { return true; });
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = static_cast<double>(hits);
}

void BM_BruteForce(benchmark::State& state) {
    std::vector<Box> boxes = MakeBoxes();
    int64_t hits = 0;
    for (auto _ : state) {
        for (Box& box : boxes)
            Move(box);
        hits = 0;
        for (const Box& box : boxes)
            for (const Box& other : boxes)
                hits += Overlap(box, other);
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = static_cast<double>(hits);
}

struct Box2DQuery {
    const b2DynamicTree* tree;
    const Box* query;
    int64_t hits = 0;
    bool QueryCallback(int32 proxyId) {
        const Box* candidate = static_cast<const Box*>(tree->GetUserData(proxyId));
        hits += Overlap(*query, *candidate);
        return true;
    }
};

// state.range(0): pixels a Box2D length unit.
void BM_Box2DDynamicTree(benchmark::State& state) {
    const float scale = 1.0f / static_cast<float>(state.range(0));
    const auto aabbOf = [scale](const Box& box) {
        b2AABB aabb;
        aabb.lowerBound.Set(box.min[0] * scale, box.min[1] * scale);
        aabb.upperBound.Set(box.max[0] * scale, box.max[1] * scale);
        return aabb;
    };
    std::vector<Box> boxes = MakeBoxes();
    b2DynamicTree tree;
    std::vector<int32> proxies;
    proxies.reserve(boxes.size());
    for (Box& box : boxes)
        proxies.push_back(tree.CreateProxy(aabbOf(box), &box));
    int64_t hits = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < boxes.size(); ++i) {
            Box& box = boxes[i];
            Move(box);
            tree.MoveProxy(proxies[i], aabbOf(box), b2Vec2(box.velocity[0] * scale, box.velocity[1] * scale));
        }
        Box2DQuery query{&tree, nullptr};
        for (const Box& box : boxes) {
            query.query = &box;
            tree.Query(&query, aabbOf(box));
        }
        hits = query.hits;
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = static_cast<double>(hits);
}

} // namespace

// The same number of steps everywhere, so that the hits of the last step can be compared.
constexpr int kSteps = 50;
BENCHMARK(BM_CollisionTree)->Iterations(kSteps)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Box2DDynamicTree)->Arg(1)->Arg(32)->Iterations(kSteps)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BruteForce)->Iterations(kSteps)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
