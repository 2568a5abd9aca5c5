/*
 * Moves a play-head through the sprite's own sequence and reads the image index from the frames
 * track at the new head. Both advance functions start with SpriteSequence_Of and return false,
 * changing nothing, when it gives null. Instances then go through Instance_SetSequenceHead, while
 * elements update their own framePosition and keep the play direction that wrapping may turn.
 * Either way the head is wrapped before the image index is read, and events are collected from the
 * old head to the wrapped one.
 */
#include "sequence/playback/sprite_sequence.h"

#include "base/time/game_clock.h"
#include "instance/instances/event_dispatch.h"
#include "instance/instances/instance.h"
#include "room/layers/layer.h"
#include "runtime/conversions/value_compare.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/state/loaded_game.h"
#include "sequence/playback/sequence_events.h"
#include "sequence/playback/sequence_playback.h"
#include "sequence/tracks/keyframe_store.h"
#include "sequence/tracks/sequence.h"
#include "sequence/tracks/track_keys.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"

#include <cmath>

namespace {

constexpr int32_t kAnimationEnd = 7;
constexpr int32_t kSpeedPerGameFrame = 1;

// Returns the first track whatever its type; outside SpriteSequence_Of, callers rely on that
// function having checked it.
CSequenceBaseTrack* FramesTrack(CSequence* sequence) {
    return sequence->tracks.first;
}

// Frames of the sequence per game frame: its speed, or its speed per second at the clock's rate (none at
// a rate of 0).
double SequenceStep(const CSequence* sequence, double fps) {
    if (sequence->playbackSpeedType == kSpeedPerGameFrame) return sequence->playbackSpeed;
    return fps != 0 ? sequence->playbackSpeed / fps : 0;
}

// The head that shows image_index: the frame's place among the track's keys picks the key (rounding up
// what lies within the epsilon of the next one), the rest of the place the point within that key.
float HeadForImage(const CKeyFrameStore* store, float imageIndex, int32_t images, float length) {
    // With 4 images and 4 keys, an image index of 5.5 gives 1.375, then 0.375 without the whole
    // loops, then place 1.5: half way through key 1. An index of -1 gives 0.75 and so key 3. The
    // store must hold at least one key, or the clamp below would yield key -1.
    double place = images > 0 ? imageIndex / static_cast<double>(images) : 0;
    place -= std::floor(place);
    place *= store->count;
    // image_index is any script number: an infinite or NaN one gives a NaN place, taken as key 0.
    int32_t key = Double_ToInt32(std::floor(place + g_RuntimeEpsilon));
    if (key >= store->count) key = store->count - 1;
    // Rounding up can put the key just past place; the lower bound keeps the head from falling
    // before that key's start. It also turns a NaN place into 0, as fmax drops the NaN.
    const double within = std::fmax(0.0, place - key);
    const Keyframe* keyframe = store->keys[key];
    return static_cast<float>(keyframe->position + within * store->GetKeyDuration(key, length));
}

} // namespace

CSequence* SpriteSequence_Of(const CSprite* sprite) {
    if (sprite == nullptr || sprite->sequence == nullptr) return nullptr;
    auto* sequence = static_cast<CSequence*>(sprite->sequence);
    if (sequence->objectKind != OBJECT_KIND_SEQUENCE) return nullptr;
    const CSequenceBaseTrack* first = FramesTrack(sequence);
    return first != nullptr && first->type == TRACK_SPRITE_FRAMES ? sequence : nullptr;
}

void Instance_SetSequenceHead(CInstance* instance, float head, bool quiet) {
    CSequence* sequence = SpriteSequence_Of(Sprite_Get(instance->sprite_index));
    if (sequence == nullptr) return;
    const float previous = instance->sequencePosition;
    instance->sequencePositionPrevious = previous;
    // Taken from the requested head before wrapping: a step from 9 to 11 that wraps to 1 still
    // counts as forward.
    const float travel = head < previous ? -1.0f : 1.0f;
    float direction = travel;
    bool finished = false, wrapped = false;
    Sequence_WrapHeadPosition(sequence, &head, &direction, &finished, &wrapped);
    instance->sequencePosition = head;
    instance->image_index = SpriteFramesTrack_FrameAt(FramesTrack(sequence), head);
    if (!quiet && sequence->playbackSpeed != 0)
        Sequence_CollectSpriteEvents(sequence, instance->id, GameClock_GetFps(),
                                     instance->image_speed * instance->sequenceSpeedScale, travel, previous, head);
    // Performed last, so the event's code sees the new head and image_index; quiet does not hold
    // it back.
    if (wrapped) Event_Perform(instance, instance, EVENT_OTHER, kAnimationEnd);
}

bool SpriteSequence_AdvanceInstance(CInstance* instance) {
    const CSprite* sprite = Sprite_Get(instance->sprite_index);
    CSequence* sequence = SpriteSequence_Of(sprite);
    if (!g_LoadedGame.newerLayout || sequence == nullptr) return false;
    CSequenceBaseTrack* track = FramesTrack(sequence);
    const CKeyFrameStore* store = track->GetKeyframeStoreLinked();
    if (store != nullptr && store->count > 0 &&
        std::fabs(instance->image_index - SpriteFramesTrack_FrameAt(track, instance->sequencePosition)) >
            g_RuntimeEpsilon)
        Instance_SetSequenceHead(
            instance, HeadForImage(store, instance->image_index, sprite->frameCount, sequence->length), true);
    const double step =
        instance->image_speed * instance->sequenceSpeedScale * SequenceStep(sequence, GameClock_GetFps());
    // After a resync the step starts from the head just set, which also becomes the previous head,
    // so the jump itself collects no events.
    Instance_SetSequenceHead(instance, static_cast<float>(instance->sequencePosition + step), false);
    return true;
}

bool SpriteSequence_AdvanceElement(CSpriteLayerElement* element, double fps) {
    const CSprite* sprite = Sprite_Get(element->spriteIndex);
    CSequence* sequence = SpriteSequence_Of(sprite);
    if (sequence == nullptr) return false;
    // The sprite's speed sets the pace here, not the sequence's: 30 per second at 60 fps with
    // image speed 2 moves the head by 1. At a rate of 0 the head stays put.
    const double rate = sprite->playbackSpeedType == kSpeedPerGameFrame ? 1.0 : fps;
    const float previous = element->framePosition;
    if (rate != 0)
        element->framePosition +=
            static_cast<float>(sprite->playbackSpeed / rate * element->playDirection * element->imageSpeed);
    bool finished = false, wrapped = false;
    Sequence_WrapHeadPosition(sequence, &element->framePosition, &element->playDirection, &finished, &wrapped);
    element->imageIndex = SpriteFramesTrack_FrameAt(FramesTrack(sequence), element->framePosition);
    if (sequence->playbackSpeed != 0)
        Sequence_CollectSpriteEvents(sequence, element->id, fps, element->imageSpeed, element->playDirection,
                                     previous, element->framePosition);
    return true;
}
