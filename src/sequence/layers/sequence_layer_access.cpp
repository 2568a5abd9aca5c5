/*
 * Copies playback state between sequence instances and a plain struct, and answers small questions
 * about sequences by index, so that layer code needs none of the sequence types. The functions
 * that take an index look it up afresh in the manager's tables on each call and keep no pointer
 * between calls. Reading and writing the state are separate steps, so a write replaces whatever
 * changed in the instance since the read.
 */
#include "sequence/layers/sequence_layer_access.h"

#include "base/numbers/math_util.h"
#include "sequence/objects/sequence_manager.h"
#include "sequence/playback/sequence_instance.h"
#include "sequence/playback/sequence_resources.h"
#include "sequence/tracks/keyframe_store.h"
#include "sequence/tracks/sequence.h"
#include "sequence/tracks/sequence_track.h"

#include <cmath>

bool Sequence_GetInstancePlayback(int32_t index, LayerSequencePlayback* out) {
    const CSequenceInstance* instance = CSequenceManager::GetInstance(index);
    if (!instance) return false;
    out->sequenceIndex = instance->sequenceIndex;
    out->headPosition = instance->headPosition;
    out->previousHeadPosition = instance->prevHeadPosition;
    out->headDirection = instance->headDirection;
    out->speedScale = instance->speedScale;
    out->paused = instance->paused;
    out->finished = instance->finished;
    return true;
}

void Sequence_SetInstancePlayback(int32_t index, const LayerSequencePlayback& state) {
    CSequenceInstance* instance = CSequenceManager::GetInstance(index);
    if (!instance) return;
    // All six values are overwritten, so start from a struct that Sequence_GetInstancePlayback
    // filled: a default one would put the head back to 0 and clear both flags.
    instance->headPosition = state.headPosition;
    instance->prevHeadPosition = state.previousHeadPosition;
    instance->headDirection = state.headDirection;
    instance->speedScale = state.speedScale;
    instance->paused = state.paused;
    instance->finished = state.finished;
}

void Sequence_PauseInstance(int32_t index) {
    CSequenceInstanceOps::Pause(CSequenceManager::GetInstance(index));
}

void Sequence_PlayInstance(int32_t index) {
    CSequenceInstanceOps::Play(CSequenceManager::GetInstance(index));
}

bool Sequence_GetLength(int32_t index, float* length) {
    const CSequence* sequence = CSequenceManager::GetSequence(index);
    if (!sequence) return false;
    *length = sequence->length;
    return true;
}

QXObjectBase* Sequence_GetObject(int32_t index) {
    return CSequenceManager::GetSequence(index);
}

QXObjectBase* Sequence_GetInstanceObject(int32_t index) {
    return CSequenceManager::GetInstance(index);
}

int32_t Sequence_IndexFromValue(const RValue* value) {
    const CSequence* sequence = Sequence_FromValue(value);
    return sequence ? sequence->index : -1;
}

bool Sequence_SpriteFramePosition(QXObjectBase* object, float* index, float* position) {
    if (!object || object->objectKind != OBJECT_KIND_SEQUENCE) return false;
    // The cast rests on the objectKind check above.
    auto* sequence = static_cast<CSequence*>(object);
    CSequenceBaseTrack* track = sequence->tracks.first;
    if (!track || track->type != TRACK_SPRITE_FRAMES) return false;
    const int32_t keys = track->GetKeyframeCount();
    const CKeyFrameStore* store = track->GetKeyframeStoreLinked();
    if (keys <= 0 || !store) return false;
    const float wrapped = Math_WrapFloat(*index, static_cast<float>(keys));
    if (!std::isfinite(wrapped)) return false; // NaN or infinite: the index is kept as given
    // With 4 keys an index of 5.5 wraps to 1.5, so key is 1 and the fraction 0.5; if key 1 starts
    // at 10 and is 4 long, the position is 12.
    const int32_t key = static_cast<int32_t>(wrapped);
    // The key is checked against the store's own count before the store is indexed, and the
    // outputs are written only after this last test.
    if (key < 0 || key >= store->GetKeyCount()) return false;
    *index = wrapped;
    *position = store->keys[key]->position + (wrapped - static_cast<float>(key)) * store->keys[key]->length;
    return true;
}
