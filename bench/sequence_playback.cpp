// The sequence update against the same channel lookups made directly. 1,000 sequence elements play
// one sequence of five graphic tracks, each with four parameter tracks (position and scale with plain
// keys, rotation with a curve key, a colour multiply with plain keys); every frame each head moves
// one frame on. The peer evaluates the same parameter channels at the same heads by hand, with the
// same cached point lists: what the update adds is the walk, the nodes, matrices and inheritance.
#include "sequence/playback/sequence_playback.h"
#include "base/time/game_clock.h"
#include "room/layers/layer.h"
#include "room/layers/layer_manager.h"
#include "room/room.h"
#include "room/room_start.h"
#include "runtime/gc/gc.h"
#include "runtime/values/object_container.h"
#include "runtime/values/qx_object.h"
#include "sequence/curves/anim_curve.h"
#include "sequence/layers/sequence_layer_hooks.h"
#include "sequence/objects/sequence_manager.h"
#include "sequence/playback/sequence_instance.h"
#include "sequence/tracks/keyframe_store.h"
#include "sequence/tracks/sequence.h"
#include "sequence/tracks/sequence_parameters.h"
#include "sequence/tracks/sequence_track.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <new>
#include <vector>

namespace {

// Also the item count per iteration: both benchmarks multiply it by the iterations, so their items
// per second compare directly.
constexpr int32_t kInstances = 1000;
constexpr int32_t kGraphicTracks = 5;
// In frames, and a float because the heads are. Plain keys stop before it and the peer wraps its
// heads at it.
constexpr float kLength = 120;

// The holder is pushed as GC owner before the slot is fetched, because fetching may create the
// slot, and stays pushed through the copy. Push and pop must remain paired on every path.
void StoreObject(QXObjectBase* holder, int32_t slot, QXObjectBase* object) {
    GC_PushOwner(holder);
    RValue value{};
    value.obj = object;
    value.kind = RVK_OBJECT;
    RValue_Copy(holder->GetOrCreateSlotById(slot), &value);
    GC_PopOwner();
}

// The cast is unchecked, so type must be one that Track_New makes as a parameter track; the
// callers pass TRACK_REAL and TRACK_COLOUR. The track comes back already linked under its parent,
// leaving only its store to be filled.
CSequenceParameterTrack* ParameterTrack(CSequenceBaseTrack* parent, int32_t type, int32_t subType) {
    auto* track = static_cast<CSequenceParameterTrack*>(Track_New(type));
    track->subType = subType;
    track->interpolation = 1;
    track->parent = parent;
    parent->subTracks.Add(parent, track);
    return track;
}

// Plain keys every 20 frames over the sequence, on the channels.
void PlainKeys(CSequenceParameterTrack* track, int32_t channels, float offset) {
    // Keys fall on 0, 20, 40, 60, 80 and 100, six in all. The float counter stays exact because
    // these are small whole numbers.
    for (float frame = 0; frame < kLength; frame += 20) {
        // One map per keyframe, holding a key for each channel under its channel number.
        KeyChannelMap* map = KeyChannelMap_New();
        for (int32_t c = 0; c < channels; ++c) {
            CTrackKeyBase* key = Key_New(track->type);
            key->channel = c;
            // The cast has to match the kind of key Key_New made for this track type. With offset
            // 2 at frame 40, channel 0 gets 42 and channel 1 gets 82; a colour key at that frame
            // gets 0xFF000028 on each channel.
            if (track->type == TRACK_REAL)
                static_cast<CRealTrackKey*>(key)->value = offset + frame * (c + 1);
            else
                static_cast<CColorTrackKey*>(key)->colour = 0xFF000000u | static_cast<uint32_t>(frame);
            (void)map->Insert(c, key);
        }
        (void)track->store->AddKeyframe(frame, 1, false, map);
    }
}

CSequence* BuildSequence() {
    CSequence* sequence = CSequenceManager::NewSequence();
    sequence->loopMode = 1;
    sequence->length = kLength;
    // Together with the 60 fps set in World this moves a head one frame per update. The peer adds
    // 1 to its heads by hand, so changing either rate alone would make the two read different
    // positions.
    sequence->playbackSpeed = 60;
    sequence->playbackSpeedType = 0;
    CAnimCurve* curve = AnimCurve_Create();
    auto* channel = new CAnimCurveChannel();
    // The first point keeps its constructed values; the other two put 180 at the middle of the
    // curve and 360 at its end.
    CCurvePoint* points[3] = {new CCurvePoint(), new CCurvePoint(), new CCurvePoint()};
    points[1]->posx = 0.5f;
    points[1]->value = 180;
    points[2]->posx = 1;
    points[2]->value = 360;
    channel->type = 1; // Catmull-Rom
    (void)channel->SetPoints(points, 3);
    (void)curve->SetChannels(&channel, 1);
    for (int32_t g = 0; g < kGraphicTracks; ++g) {
        CSequenceBaseTrack* graphic = Track_New(TRACK_GRAPHIC);
        // The offset g shifts the position keys, so the five graphic tracks hold different
        // positions; scale and colour are alike on all of them.
        PlainKeys(ParameterTrack(graphic, TRACK_REAL, PARAM_POSITION), 2, static_cast<float>(g));
        PlainKeys(ParameterTrack(graphic, TRACK_REAL, PARAM_SCALE), 2, 1);
        PlainKeys(ParameterTrack(graphic, TRACK_COLOUR, PARAM_BLEND_MULTIPLY), 4, 0);
        CSequenceParameterTrack* rotation = ParameterTrack(graphic, TRACK_REAL, PARAM_ROTATION);
        auto* key = static_cast<CRealTrackKey*>(Key_New(TRACK_REAL));
        key->channel = 0;
        // The key names the curve by index, so the five rotation tracks share one curve. Its
        // single keyframe starts at 0 and spans the whole sequence.
        key->curveIndex = curve->index;
        KeyChannelMap* map = KeyChannelMap_New();
        (void)map->Insert(0, key);
        (void)rotation->store->AddKeyframe(0, kLength, false, map);
        sequence->tracks.Add(sequence, graphic);
    }
    return sequence;
}

// The instance pointers come from the sequence manager and are not released here; World owns only
// the room.
struct World {
    std::unique_ptr<CRoom> room;
    CSequence* sequence = nullptr;
    std::vector<CSequenceInstance*> instances;

    World() {
        // The global object and its root container are set up while the loading flag is on; it is
        // cleared before the room and the sequence are made.
        GC_SetLoadingGameData(true);
        QXObjectBase* global = GC_AllocObject(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
        auto* container = new GCObjectContainer();
        StoreObject(global, 0, container);
        GC_SetRootContainer(container);
        if (!GC_SetGlobalObject(global)) throw std::bad_alloc();
        GC_SetLoadingGameData(false);
        GameClock_SetFps(60);
        // Installed before the first sequence element is put on a layer below.
        Sequence_InstallLayerHooks();
        room = std::make_unique<CRoom>();
        Run_SetCurrentRoom(room.get());
        sequence = BuildSequence();
        CLayer* layer = CLayerManager::AddLayer(room.get(), 0, "sequences");
        for (int32_t i = 0; i < kInstances; ++i) {
            CSequenceLayerElement* element = CLayerManager::NewSequenceElement();
            element->sequenceIndex = sequence->index;
            // Starts run from 0 to 99, each shared by ten elements, so element 137 starts at 37.
            // All lie below kLength, and the spread makes the lookups land between different keys.
            element->headPosition = static_cast<float>(i % 100);
            CLayerManager::AddNewElement(room.get(), layer, element, true);
            // The instance index is read only after the element has been added to the layer.
            instances.push_back(CSequenceManager::GetInstance(element->instanceIndex));
        }
        // Run once here so that this first-time work stays out of both timings.
        CSequenceManager::Update(room.get()); // nodes made, caches built
    }
};

// Built on the first call and kept for the whole process, so the setup is shared by both
// benchmarks and by repeated runs of each. Heads moved by one run stay where it left them.
World& TheWorld() {
    static World world;
    return world;
}

void BM_SequenceUpdate(benchmark::State& state) {
    World& world = TheWorld();
    for (auto _ : state)
        CSequenceManager::Update(world.room.get());
    state.SetItemsProcessed(state.iterations() * kInstances);
}

// The peer: the same channels read at the same heads, each head moved on as the update moves it.
void BM_DirectChannelLookups(benchmark::State& state) {
    World& world = TheWorld();
    // Copies, so the peer moves its own heads and leaves the instances untouched.
    std::vector<float> heads;
    for (const CSequenceInstance* instance : world.instances)
        heads.push_back(instance->headPosition);
    for (auto _ : state) {
        float sum = 0;
        for (float& head : heads) {
            head += 1;
            // One subtraction is enough, since a head is below kLength before it moves by 1: 119
            // becomes 120 and then 0.
            if (head >= kLength) head -= kLength;
            // Per graphic track this makes six lookups: two for position, two for scale, one for
            // colour and one for rotation. That is 30 per head and 30,000 per iteration.
            for (CSequenceBaseTrack* graphic = world.sequence->tracks.first; graphic != nullptr;
                 graphic = graphic->next)
                for (CSequenceBaseTrack* sub = graphic->subTracks.first; sub != nullptr; sub = sub->next) {
                    float value = 0;
                    uint32_t colour = 0;
                    if (sub->type == TRACK_COLOUR) {
                        // A colour is fetched with one call on channel 0 into the colour output,
                        // with no value output; the real tracks below do the reverse.
                        Sequence_EvaluateAtLinked(sub, 0, head, kLength, nullptr, &colour);
                        sum += static_cast<float>(colour & 0xFFu);
                        continue;
                    }
                    // Rotation was given a key on channel 0 only, while position and scale have
                    // channels 0 and 1.
                    const int32_t channels = sub->subType == PARAM_ROTATION ? 1 : 2;
                    for (int32_t c = 0; c < channels; ++c) {
                        Sequence_EvaluateAtLinked(sub, c, head, kLength, &value, nullptr);
                        sum += value;
                    }
                }
        }
        // The sum exists only to use the results; without this the compiler could drop the
        // lookups.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
}

BENCHMARK(BM_SequenceUpdate)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_DirectChannelLookups)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
