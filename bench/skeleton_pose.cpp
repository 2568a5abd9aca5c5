// Posing and drawing 200 animated skeletons per frame: 30 bones each (a tree, every bone hanging from
// an earlier one), 20 slots with region attachments, two looping animations of 10 rotation and 10
// position keys per bone, switched every 20 frames with a 0.2 s mix. One iteration is one frame: every
// skeleton's animation state advances by 1/60 s and is applied, its world transforms are computed, and
// its regions' triangles are written into a vertex array reused from frame to frame.
//
// The peer is a naive form of the same math in the same program over the same skeletons: keys found
// by a linear search, each bone's world transform composed from the root down its own chain, and a
// fresh vertex array for every attachment and every frame. Both write the same vertices.
#include "platform/skeleton/skeleton_animation.h"
#include "platform/skeleton/skeleton_json.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// These fix the output at 200 x 20 x 6 = 24,000 vertices per frame. Atlas() and Skeleton() both
// count to kSlots, so region names and attachments stay matched.
constexpr int kSkeletons = 200, kBones = 30, kSlots = 20, kKeys = 10;
constexpr float kStep = 1.0f / 60;

std::string Atlas() {
    std::ostringstream atlas;
    atlas << "page.png\nsize: 256,256\n";
    // Regions sit in a grid of 32 pixel cells, eight to a row of the 256 pixel page: r10 lies at
    // 64, 32. The names r0 to r19 are the ones the skeleton's attachments use.
    for (int i = 0; i < kSlots; ++i)
        atlas << "r" << i << "\n  xy: " << (i % 8) * 32 << ", " << (i / 8) * 32 << "\n  size: 32, 32\n";
    return atlas.str();
}

std::string Skeleton() {
    // The fixed seed gives both benchmarks the same skeleton text. Adding or moving a draw changes
    // all values drawn after it.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(-1, 1);
    std::ostringstream json;
    json << R"({"bones": [)";
    for (int i = 0; i < kBones; ++i) {
        json << (i ? ", " : "") << R"({"name": "b)" << i << '"';
        // The parent is one of up to three bones just before this one: b1 hangs from b0, b10 from
        // b7, b8 or b9. A parent is thus listed before its children, and b0 is the only root.
        if (i > 0) json << R"(, "parent": "b)" << std::uniform_int_distribution<int>(std::max(0, i - 3), i - 1)(rng) << '"';
        json << R"(, "x": )" << 10 + unit(rng) * 5 << R"(, "rotation": )" << unit(rng) * 40 << "}";
    }
    // Slot i hangs on bone 3i modulo 30, so s9 is on b27 and s10 is back on b0. Ten bones carry
    // two slots each.
    json << R"(], "slots": [)";
    for (int i = 0; i < kSlots; ++i)
        json << (i ? ", " : "") << R"({"name": "s)" << i << R"(", "bone": "b)" << (i * 3) % kBones << R"(", "attachment": "r)" << i << R"("})";
    json << R"(], "skins": [{"name": "default", "attachments": {)";
    for (int i = 0; i < kSlots; ++i)
        json << (i ? ", " : "") << R"("s)" << i << R"(": {"r)" << i << R"(": {"width": 32, "height": 32}})";
    json << R"(}}], "animations": {)";
    for (int a = 0; a < 2; ++a) {
        json << (a ? ", " : "") << R"("a)" << a << R"(": {"bones": {)";
        for (int b = 0; b < kBones; ++b) {
            json << (b ? ", " : "") << R"("b)" << b << R"(": {"rotate": [)";
            // Key times run from 0 to 0.9 s in steps of 0.1. The first key at 0 matters to
            // NaiveLerp, which has no case for a time before it.
            for (int k = 0; k < kKeys; ++k)
                json << (k ? ", " : "") << R"({"time": )" << k * 0.1f << R"(, "angle": )" << unit(rng) * 30 << "}";
            json << R"(], "translate": [)";
            for (int k = 0; k < kKeys; ++k)
                json << (k ? ", " : "") << R"({"time": )" << k * 0.1f << R"(, "x": )" << unit(rng) * 3
                     << R"(, "y": )" << unit(rng) * 3 << "}";
            json << "]}";
        }
        json << "}}";
    }
    json << "}}";
    return json.str();
}

// Holds raw pointers that its destructor disposes of, so a Scene must not be copied. Each
// benchmark builds its own, and both start from the same state.
struct Scene {
    SkAtlas* atlas;
    SkSkeletonJson* json;
    SkSkeletonData* data;
    SkAnimationStateData* mixes;
    std::vector<SkSkeleton*> skeletons;
    std::vector<SkAnimationState*> states;
    int frame = 0;

    // Each step needs the one before: the JSON reader takes the atlas, the data comes from the
    // reader, and the mixes, skeletons and states are made from the data.
    Scene() {
        const std::string atlasText = Atlas(), skeletonText = Skeleton();
        atlas = SkAtlas_Create(atlasText.data(), static_cast<int32_t>(atlasText.size()), "", nullptr);
        json = SkSkeletonJson_Create(atlas);
        data = SkSkeletonJson_ReadData(json, skeletonText.data(), skeletonText.size());
        mixes = SkAnimationStateData_Create(data);
        // In seconds, which is 12 steps of 1/60 s. A mix therefore ends before the next switch 20
        // frames later.
        mixes->defaultMix = 0.2f;
        for (int i = 0; i < kSkeletons; ++i) {
            skeletons.push_back(SkSkeleton_Create(data));
            // Twenty skeletons to a row, 50 apart: number 45 stands at 250, 100.
            skeletons.back()->x = static_cast<float>(i % 20) * 50, skeletons.back()->y = static_cast<float>(i / 20) * 50;
            states.push_back(SkAnimationState_Create(mixes));
            SkAnimationState_SetAnimation(states.back(), 0, data->animations[static_cast<size_t>(i % 2)], true);
            // Staggers the starting times, up to about 2.6 s for the last skeleton, so that they
            // do not all read the same keys.
            SkAnimationState_Update(states.back(), static_cast<float>(i) * 0.013f);
        }
    }
    ~Scene() {
        // Released in the reverse order of creation, so that nothing outlives what it was made
        // from.
        for (SkAnimationState* state : states) SkAnimationState_Dispose(state);
        for (SkSkeleton* skeleton : skeletons) SkSkeleton_Dispose(skeleton);
        SkAnimationStateData_Dispose(mixes);
        SkSkeletonData_Dispose(data);
        SkSkeletonJson_Dispose(json);
        SkAtlas_Dispose(atlas);
    }
    // Every 20 frames each skeleton switches to the other animation (mixing).
    void Advance() {
        ++frame;
        for (size_t i = 0; i < states.size(); ++i) {
            // Adding the index spreads the switches out: exactly ten of the 200 skeletons switch
            // in any frame, at frame 1 numbers 19, 39 and so on to 199. The load stays even
            // instead of peaking every twentieth frame.
            if ((frame + static_cast<int>(i)) % 20 == 0) {
                const SkTrackEntry* current = SkAnimationState_GetCurrent(states[i], 0);
                SkAnimationState_SetAnimation(states[i], 0,
                                              current->animation == data->animations[0] ? data->animations[1]
                                                                                        : data->animations[0],
                                              true);
            }
            // Comes after the switch, so a newly set animation already receives this frame's step.
            SkAnimationState_Update(states[i], kStep);
        }
    }
};

// Emit fills this by position, so the order of the fields must match its initialiser.
struct Vertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

// Takes four corners as x, y pairs in world and u, v pairs in uvs, and appends two triangles that
// share corners 0 and 2. Colour is opaque white and z is 0.
void Emit(std::vector<Vertex>& out, const float* world, const float* uvs) {
    static const int kQuad[6] = {0, 1, 2, 2, 3, 0};
    for (int index : kQuad)
        out.push_back({uvs[index * 2], uvs[index * 2 + 1], 0xFFFFFFFF, world[index * 2], world[index * 2 + 1], 0});
}

void BM_Kit(benchmark::State& bench) {
    Scene scene;
    std::vector<Vertex> vertices;
    // Room for the full frame. Clearing keeps the capacity, so the timed loop never grows the
    // array.
    vertices.reserve(kSkeletons * kSlots * 6);
    float world[8];
    for (auto _ : bench) {
        scene.Advance();
        vertices.clear();
        for (size_t i = 0; i < scene.skeletons.size(); ++i) {
            SkSkeleton* skeleton = scene.skeletons[i];
            // The order is fixed: reset the pose, apply the animation to it, then compute the
            // world transforms the regions are placed with. Without the reset, the previous
            // frame's pose would be the starting point.
            SkSkeleton_SetBonesToSetupPose(skeleton);
            SkAnimationState_Apply(scene.states[i], skeleton);
            SkSkeleton_UpdateWorldTransform(skeleton);
            for (SkSlot* slot : skeleton->drawOrder) {
                // The cast is unchecked. It holds because the skeleton text gives each slot a
                // region and its animations move only bones.
                auto* region = static_cast<SkRegionAttachment*>(slot->attachment);
                SkRegion_ComputeWorldVertices(region, slot->bone, world, 0, 2);
                Emit(vertices, world, region->uvs);
            }
        }
        benchmark::DoNotOptimize(vertices.data());
    }
    // The count of the last frame, reported by both benchmarks so that equal output can be seen.
    bench.counters["vertices"] = static_cast<double>(vertices.size());
}

// --- the naive peer ---

float NaiveLerp(const SkTimeline* timeline, int stride, int component, float t) {
    // Stops at the last key whose time is not after t: 0.25 gives key 2, at 0.2 s.
    size_t frame = 0;
    while (frame + 1 < timeline->times.size() && timeline->times[frame + 1] <= t) ++frame;
    // Each key takes stride values in a row, one for rotation and two for position; component 1 of
    // key 3 with stride 2 is value 7.
    const float value = timeline->values[frame * static_cast<size_t>(stride) + static_cast<size_t>(component)];
    // At or past the last key there is nothing to blend towards, so its value is held.
    if (frame + 1 >= timeline->times.size()) return value;
    const float t0 = timeline->times[frame], t1 = timeline->times[frame + 1];
    float next = timeline->values[(frame + 1) * static_cast<size_t>(stride) + static_cast<size_t>(component)];
    // Turns the short way round: from 170 to -170 the difference of -340 becomes 20, so next is
    // 190 and the blend passes through 180.
    if (timeline->type == SkTimelineType::Rotate) next = value + (next - value - 360.0f * std::floor((next - value) / 360.0f + 0.5f));
    return value + (next - value) * ((t - t0) / (t1 - t0));
}

// Moves the current pose towards the animation's by alpha. At 1 it lands on the animation's pose;
// a smaller alpha blends with whatever an earlier call left in the bones.
void NaiveApply(const SkAnimation* animation, SkSkeleton* skeleton, float time, float alpha) {
    // Wraps the running track time for looping; the duration must not be zero.
    time = std::fmod(time, animation->duration);
    for (const SkTimeline* timeline : animation->timelines) {
        SkBone* bone = skeleton->bones[static_cast<size_t>(timeline->target)];
        if (timeline->type == SkTimelineType::Rotate) {
            // Key values are relative to the setup pose, so the bone's setup rotation is added
            // first. The difference is then brought to within half a turn, as in NaiveLerp.
            const float target = bone->data->rotation + NaiveLerp(timeline, 1, 0, time);
            float difference = target - bone->rotation;
            difference -= 360.0f * std::floor(difference / 360.0f + 0.5f);
            bone->rotation += difference * alpha;
        } else if (timeline->type == SkTimelineType::Translate) {
            // With setup x 10, key value 2, current x 8 and alpha 0.5, the target is 12 and the
            // bone moves to 10.
            bone->x += (bone->data->x + NaiveLerp(timeline, 2, 0, time) - bone->x) * alpha;
            bone->y += (bone->data->y + NaiveLerp(timeline, 2, 1, time) - bone->y) * alpha;
        }
    }
}

// The world transform of a bone composed from the root down its chain.
void NaiveWorld(const SkBone* bone, float out[6]) {
    std::vector<const SkBone*> chain;
    // Collected from the bone up, so the root is last and the composition below walks backwards.
    // The bone must not be null, as the root is read from the chain's end.
    for (const SkBone* b = bone; b != nullptr; b = b->parent) chain.push_back(b);
    float a = 1, b = 0, c = 0, d = 1, x = chain.back()->skeleton->x, y = chain.back()->skeleton->y;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const SkBone* link = *it;
        const float r = link->rotation * 3.14159265f / 180;
        const float la = std::cos(r) * link->scaleX, lb = -std::sin(r) * link->scaleY;
        const float lc = std::sin(r) * link->scaleX, ld = std::cos(r) * link->scaleY;
        // The link's position is in its parent's space, so it has to be transformed before a to d
        // take in the link's own rotation and scale.
        x += a * link->x + b * link->y, y += c * link->x + d * link->y;
        // Worked out into separate variables because each result needs the old a to d.
        const float na = a * la + b * lc, nb = a * lb + b * ld, nc = c * la + d * lc, nd = c * lb + d * ld;
        a = na, b = nb, c = nc, d = nd;
    }
    // The first two values give x, the next two give y, and the last two are the position;
    // BM_Naive reads them by these indices.
    out[0] = a, out[1] = b, out[2] = c, out[3] = d, out[4] = x, out[5] = y;
}

void BM_Naive(benchmark::State& bench) {
    Scene scene;
    // Kept outside the loop because the vertex array lives for one iteration only.
    size_t written = 0;
    for (auto _ : bench) {
        scene.Advance();
        std::vector<Vertex> vertices;
        for (size_t i = 0; i < scene.skeletons.size(); ++i) {
            SkSkeleton* skeleton = scene.skeletons[i];
            SkSkeleton_SetBonesToSetupPose(skeleton);
            const SkTrackEntry* entry = SkAnimationState_GetCurrent(scene.states[i], 0);
            // The outgoing animation is applied in full, then the incoming one is blended over it
            // by the share of the mix that has passed: 0.05 s of 0.2 s gives 0.25. The cap at 1
            // keeps it from overshooting.
            if (entry->mixingFrom != nullptr) {
                NaiveApply(entry->mixingFrom->animation, skeleton, entry->mixingFrom->trackTime, 1);
                NaiveApply(entry->animation, skeleton, entry->trackTime, std::fmin(1.0f, entry->mixTime / entry->mixDuration));
            } else {
                NaiveApply(entry->animation, skeleton, entry->trackTime, 1);
            }
            for (SkSlot* slot : skeleton->drawOrder) {
                auto* region = static_cast<SkRegionAttachment*>(slot->attachment);
                float m[6];
                // Composed anew for each slot, so a bone with two slots has its whole chain walked
                // twice.
                NaiveWorld(slot->bone, m);
                std::vector<float> world(8);
                for (int k = 0; k < 4; ++k) {
                    // The region's corners in the bone's space, turned by the bone's matrix and
                    // then moved by its position.
                    const float ox = region->offset[k * 2], oy = region->offset[k * 2 + 1];
                    world[static_cast<size_t>(k) * 2] = ox * m[0] + oy * m[1] + m[4];
                    world[static_cast<size_t>(k) * 2 + 1] = ox * m[2] + oy * m[3] + m[5];
                }
                Emit(vertices, world.data(), region->uvs);
            }
        }
        written = vertices.size();
        benchmark::DoNotOptimize(vertices.data());
    }
    bench.counters["vertices"] = static_cast<double>(written);
}

// One iteration is one frame, so the reported milliseconds read directly as the time per frame.
BENCHMARK(BM_Kit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Naive)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
