// Animations applied to a skeleton, and the animation state that plays them on tracks with mixing.
//
// Keys are linear or stepped. Bone rotation and position keys are offsets from the setup pose, scale
// keys factors of it; slot keys set the attachment (by name, "" clears) and the colour.
//
// Tracks: each holds an entry (an animation, looping or not, its track time); track 0 applies first,
// later tracks over it. Setting an animation on a track with an entry mixes from that entry for the
// mix duration of the pair (the mix table's, its default 0): during the mix every property either side
// keys goes linearly from its value under the old entry (the setup value where it keys nothing) to
// its value under the new one (likewise). The empty animation keys nothing, so mixing to it returns to
// the setup pose. Event keys fire through the listener as the track time passes them, once per pass,
// also across a loop's wrap; entries being mixed out fire none. An apply poses every track first and
// calls the listener afterwards, so a listener may set, clear or apply the state's tracks.
#pragma once

#include "platform/skeleton/skeleton.h"

// Poses the skeleton at time (wrapped when looping) with weight alpha: 1 sets the keyed values, less
// moves the current values that far towards them. Events between lastTime (exclusive; -1 for none
// yet) and time (inclusive) go to events when given.
void SkAnimation_Apply(const SkAnimation* animation, SkSkeleton* skeleton, float lastTime, float time, bool loop,
                       SkVector<const SkEvent*>* events, float alpha);
// The index of the first frame whose time is above t (frames' count when none).
int32_t SkTimeline_Search(const SkTimeline* timeline, float t);

struct SkAnimationStateData {
    SkSkeletonData* skeletonData = nullptr;
    float defaultMix = 0;
    struct Mix {
        const SkAnimation* from;
        const SkAnimation* to;
        float duration;
    };
    SkVector<Mix> mixes;
};
[[nodiscard]] SkAnimationStateData* SkAnimationStateData_Create(SkSkeletonData* data);
void SkAnimationStateData_Dispose(SkAnimationStateData* data);
void SkAnimationStateData_SetMix(SkAnimationStateData* data, const SkAnimation* from, const SkAnimation* to,
                                 float duration);
// The pair's duration, else the default.
float SkAnimationStateData_GetMix(const SkAnimationStateData* data, const SkAnimation* from, const SkAnimation* to);

struct SkTrackEntry {
    const SkAnimation* animation = nullptr;
    int32_t trackIndex = 0;
    bool loop = false;
    float trackTime = 0, trackLast = -1; // seconds; trackLast -1 until the first apply
    float timeScale = 1;
    SkTrackEntry* mixingFrom = nullptr;
    float mixTime = 0, mixDuration = 0;
    // While mixing: per timeline of this entry, whether the entry mixed from keys the same property,
    // and per timeline of that entry whether this one does (worked out at the mix's first apply).
    SkVector<uint8_t> keyedByFrom, keyedByTo;
    bool mixKeysReady = false;
};

struct SkAnimationState;
enum class SkEventType : int32_t { Start = 0, Interrupt = 1, End = 2, Complete = 3, Dispose = 4, Event = 5 };
// The track is the index of the track whose entry fired the event.
using SkAnimationStateListener = void (*)(SkAnimationState* state, SkEventType type, int32_t track,
                                          const SkEvent* event);

// An event key passed by an apply, waiting for the listener.
struct SkFiredEvent {
    int32_t track;
    const SkEvent* event;
};

struct SkAnimationState {
    SkAnimationStateData* data = nullptr;
    SkVector<SkTrackEntry*> tracks;
    float timeScale = 1;
    SkAnimationStateListener listener = nullptr;
    void* rendererObject = nullptr;
    // Scratch of an apply, kept so that a steady scene allocates nothing: the events of one track, and
    // the events of all tracks (an apply takes the list over while its listener calls run).
    SkVector<const SkEvent*> trackEvents;
    SkVector<SkFiredEvent> firedEvents;
};

[[nodiscard]] SkAnimationState* SkAnimationState_Create(SkAnimationStateData* data);
void SkAnimationState_Dispose(SkAnimationState* state);
// The entry of a track, or null.
SkTrackEntry* SkAnimationState_GetCurrent(const SkAnimationState* state, int32_t track);
SkTrackEntry* SkAnimationState_SetAnimation(SkAnimationState* state, int32_t track, const SkAnimation* animation,
                                            bool loop);
SkTrackEntry* SkAnimationState_SetEmptyAnimation(SkAnimationState* state, int32_t track, float mixDuration);
void SkAnimationState_ClearTrack(SkAnimationState* state, int32_t track);
void SkAnimationState_ClearTracks(SkAnimationState* state);
// Advances every track by delta seconds (times the state's and the entry's time scale).
void SkAnimationState_Update(SkAnimationState* state, float delta);
// Poses the skeleton from the tracks, then fires the event keys passed since the last apply, in track
// order. The listener may set, clear or apply the state's tracks, but must not dispose the state.
void SkAnimationState_Apply(SkAnimationState* state, SkSkeleton* skeleton);
// The animation with no keys, shared by every state.
const SkAnimation* SkAnimation_Empty();
