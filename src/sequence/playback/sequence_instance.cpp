/*
 * Keeps the voices, emitters and instances that one playing sequence made, and the path keys they
 * are stored under. A path is the evaluation stack at one moment: lookups borrow the stack through
 * TrackPath_Current, while stored keys are owned copies from TrackPath_Copy. FreePaths releases
 * those copies before it empties a map. During collection Mark keeps the evaluation tree and the
 * made instances alive, and PreFree ends the sounds.
 */
#include "sequence/playback/sequence_instance.h"

#include "base/memory/memory_manager.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_id_map.h"
#include "runtime/gc/gc.h"
#include "sequence/playback/sequence_resources.h"
#include "sequence/playback/track_eval_node.h"
#include "sequence/tracks/sequence.h"
#include "sequence/tracks/sequence_properties.h"

#include <cstring>

// Each address is rotated by an amount that depends on its place, so the same objects in another
// order usually hash differently. The result is never 0 and never has its top bit set; an empty
// path gives 1.
uint32_t TrackPathKey::Hash(const TrackPath* path) {
    uint32_t hash = 0;
    for (int32_t i = 0; i < path->count; ++i) {
        const auto address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(path->objects[i]));
        const uint32_t shift = static_cast<uint32_t>(i + 7) % 32;
        hash ^= (address << (31 - shift)) | (address >> shift);
    }
    hash &= 0x7FFFFFFFu;
    return hash != 0 ? hash : 1u;
}

bool TrackPathKey::Equal(const TrackPath* a, const TrackPath* b) {
    // Paths are equal when they hold the same object pointers in the same order. The count test
    // keeps memcmp away from the objects of an empty path.
    return a->count == b->count &&
           (a->count == 0 || std::memcmp(a->objects, b->objects, sizeof(QXObjectBase*) * a->count) == 0);
}

TrackPath TrackPath_Current() {
    TrackPath path;
    path.count = Sequence_EvalStackCount();
    path.objects = Sequence_EvalStackData();
    return path;
}

TrackPath* TrackPath_Copy() {
    auto* path = static_cast<TrackPath*>(MemoryManager_Alloc(sizeof(TrackPath), __FILE__, __LINE__, true));
    if (path == nullptr) return nullptr;
    path->count = Sequence_EvalStackCount();
    if (path->count > 0) {
        const size_t bytes = sizeof(QXObjectBase*) * static_cast<size_t>(path->count);
        path->objects = static_cast<QXObjectBase**>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, false));
        if (path->objects == nullptr) {
            // A half-made copy is released here, so the caller gets a whole path or null.
            MemoryManager_Free(path);
            return nullptr;
        }
        std::memcpy(path->objects, Sequence_EvalStackData(), bytes);
    }
    return path;
}

void TrackPath_Free(TrackPath* path) {
    if (path == nullptr) return;
    MemoryManager_Free(path->objects);
    MemoryManager_Free(path);
}

namespace {

template <typename Map> void FreePaths(Map& map) {
    // This must come before FreeElements, since the map's entries hold the last pointers to the
    // copies.
    map.ForEach([](auto& entry) { TrackPath_Free(const_cast<TrackPath*>(entry.key)); });
    map.FreeElements();
}

} // namespace

CSequenceInstance::CSequenceInstance() {
    objectKind = OBJECT_KIND_SEQUENCE_INSTANCE;
    // Maps without their blocks refuse every insert, which the drawing answers.
    (void)particleMap.Init(128);
    (void)particleKeyMap.Init(128);
    SequenceInstance_InitProperties(this);
}

CSequenceInstance::~CSequenceInstance() {
    FreePaths(audioMap);
    FreePaths(instanceMap);
}

bool CSequenceInstance::Mark(uint32_t* bitmap, uint32_t bitCount) {
    if (!QXObjectBase::Mark(bitmap, bitCount)) return false;
    // The sequence it plays is named by its index: the sequence table's root set keeps it, and a sequence
    // made later under that index was never stored here for the write barrier to record.
    if (activeTracks != nullptr) GC_QueueForMark(activeTracks, false);
    instanceMap.ForEach([](TrackPathMap<SequenceInstanceEntry>::Element& entry) {
        if (entry.value.key != nullptr) GC_QueueForMark(entry.value.key, false);
        // An entry whose instance was not made by the track is not kept alive through its id.
        if (entry.value.created == 0) return;
        if (CInstance* made = InstanceMap_Find(entry.value.instanceId)) GC_QueueForMark(made, false);
    });
    return true;
}

void CSequenceInstance::PreFree() {
    const SequenceAudio& audio = Sequence_Audio();
    audioMap.ForEach([&audio](TrackPathMap<SequenceAudioEntry>::Element& entry) {
        // An id of -1 means the key has no voice or no emitter.
        if (entry.value.voice != -1) audio.stop(entry.value.voice);
        if (entry.value.emitter != -1 && audio.emitterExists(entry.value.emitter))
            audio.emitterFree(entry.value.emitter);
    });
    FreePaths(audioMap);
    QXObjectBase::PreFree();
}
