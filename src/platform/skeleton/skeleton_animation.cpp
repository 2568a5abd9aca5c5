/*
 * Poses a skeleton from keyed timelines and runs the tracks that decide which animations apply, at
 * what time and how strongly. Update only moves the clocks; Apply then turns them into bone and
 * slot values track by track, through SkAnimation_Apply, ApplyTimeline and Lerp, and gathers the
 * event keys passed on the way. Bones get local values only, so SkSkeleton_UpdateWorldTransform
 * has to follow before world positions are read. The state owns its track entries and an entry
 * owns the one it mixes from, so setting or clearing a track, or finishing a mix, frees entries
 * that a caller may still point to.
 */
#include "platform/skeleton/skeleton_animation.h"

#include <cmath>

namespace {

// The values of key frame at t between frame and frame + 1 (linear unless the frame steps).
float Lerp(const SkTimeline* timeline, int32_t frame, int32_t stride, int32_t component, float t) {
    // Values lie frame after frame, stride floats each: with stride 2, component 1 of frame 3 is
    // values[7].
    const float* values = timeline->values.data();
    const float value = values[frame * stride + component];
    const int32_t count = static_cast<int32_t>(timeline->times.size());
    // The last frame holds its value, so an animation that doesn't loop stays at its end pose once
    // the time has run past it.
    if (frame + 1 >= count || timeline->stepped[static_cast<size_t>(frame)]) return value;
    const float t0 = timeline->times[static_cast<size_t>(frame)], t1 = timeline->times[static_cast<size_t>(frame + 1)];
    const float next = values[(frame + 1) * stride + component];
    if (timeline->type == SkTimelineType::Rotate) {
        float difference = next - value;
        // Brings the difference into -180 up to 180, so the bone turns the short way. From 170 to
        // -170 the raw difference is -340; the floor gives -1, the difference becomes 20, and the
        // rotation runs from 170 to 190 instead of back through 0.
        difference -= 360.0f * std::floor(difference / 360.0f + 0.5f);
        return value + difference * ((t - t0) / (t1 - t0));
    }
    return value + (next - value) * ((t - t0) / (t1 - t0));
}

// Takes the short way round as Lerp does: from 350 to 10 at alpha 0.5 the difference is 20 and the
// result 360. The result isn't brought back into one turn.
float MixAngle(float current, float target, float alpha) {
    float difference = target - current;
    difference -= 360.0f * std::floor(difference / 360.0f + 0.5f);
    return current + difference * alpha;
}

void ApplyTimeline(const SkTimeline* timeline, SkSkeleton* skeleton, float time, float alpha) {
    // Before the first key the property keeps the value it already has; nothing here resets it to
    // the setup pose. The check also guarantees that the search below returns at least 1, so frame
    // can't be negative.
    if (timeline->times.empty() || time < timeline->times[0]) return;
    const int32_t frame = SkTimeline_Search(timeline, time) - 1;
    switch (timeline->type) {
    case SkTimelineType::Rotate: {
        SkBone* bone = skeleton->bones[static_cast<size_t>(timeline->target)];
        const float target = bone->data->rotation + Lerp(timeline, frame, 1, 0, time);
        bone->rotation = alpha >= 1 ? target : MixAngle(bone->rotation, target, alpha);
        break;
    }
    case SkTimelineType::Translate: {
        SkBone* bone = skeleton->bones[static_cast<size_t>(timeline->target)];
        const float x = bone->data->x + Lerp(timeline, frame, 2, 0, time);
        const float y = bone->data->y + Lerp(timeline, frame, 2, 1, time);
        bone->x += (x - bone->x) * alpha, bone->y += (y - bone->y) * alpha;
        // Sets the target itself at full weight, as the weighted step above may miss it by a
        // rounding error, and would overshoot with an alpha above 1.
        if (alpha >= 1) bone->x = x, bone->y = y;
        break;
    }
    case SkTimelineType::Scale: {
        SkBone* bone = skeleton->bones[static_cast<size_t>(timeline->target)];
        // Scale keys multiply the setup scale: a setup of 2 with a key of 1.5 gives 3.
        const float x = bone->data->scaleX * Lerp(timeline, frame, 2, 0, time);
        const float y = bone->data->scaleY * Lerp(timeline, frame, 2, 1, time);
        bone->scaleX += (x - bone->scaleX) * alpha, bone->scaleY += (y - bone->scaleY) * alpha;
        if (alpha >= 1) bone->scaleX = x, bone->scaleY = y;
        break;
    }
    case SkTimelineType::Color: {
        SkSlot* slot = skeleton->slots[static_cast<size_t>(timeline->target)];
        float* c[4] = {&slot->color.r, &slot->color.g, &slot->color.b, &slot->color.a};
        for (int32_t i = 0; i < 4; ++i) {
            const float value = Lerp(timeline, frame, 4, i, time);
            *c[i] = alpha >= 1 ? value : *c[i] + (value - *c[i]) * alpha;
        }
        break;
    }
    case SkTimelineType::Attachment: {
        // An attachment can't be blended, so the change comes at half weight: up to there the slot
        // keeps what it shows, which during a mix may be the old entry's attachment.
        if (alpha < 0.5f) break;
        SkSlot* slot = skeleton->slots[static_cast<size_t>(timeline->target)];
        const SkString& name = timeline->names[static_cast<size_t>(frame)];
        slot->attachment = name.empty() ? nullptr : SkSkeleton_GetAttachment(skeleton, timeline->target, name.c_str());
        break;
    }
    case SkTimelineType::Event:
        break;
    }
}

// Moves a property that from keys and to does not towards its setup value.
void MixToSetup(const SkTimeline* timeline, SkSkeleton* skeleton, float alpha) {
    // An alpha of 1 puts the property at its setup value, which Apply uses to give a mix its
    // starting point; smaller values fade out what the old animation posed.
    switch (timeline->type) {
    case SkTimelineType::Rotate: {
        SkBone* bone = skeleton->bones[static_cast<size_t>(timeline->target)];
        bone->rotation = MixAngle(bone->rotation, bone->data->rotation, alpha);
        break;
    }
    case SkTimelineType::Translate: {
        SkBone* bone = skeleton->bones[static_cast<size_t>(timeline->target)];
        bone->x += (bone->data->x - bone->x) * alpha, bone->y += (bone->data->y - bone->y) * alpha;
        break;
    }
    case SkTimelineType::Scale: {
        SkBone* bone = skeleton->bones[static_cast<size_t>(timeline->target)];
        bone->scaleX += (bone->data->scaleX - bone->scaleX) * alpha;
        bone->scaleY += (bone->data->scaleY - bone->scaleY) * alpha;
        break;
    }
    case SkTimelineType::Color: {
        SkSlot* slot = skeleton->slots[static_cast<size_t>(timeline->target)];
        const SkColor& setup = slot->data->color;
        slot->color.r += (setup.r - slot->color.r) * alpha, slot->color.g += (setup.g - slot->color.g) * alpha;
        slot->color.b += (setup.b - slot->color.b) * alpha, slot->color.a += (setup.a - slot->color.a) * alpha;
        break;
    }
    case SkTimelineType::Attachment:
    case SkTimelineType::Event:
        break;
    }
}

// Two timelines key the same property when type and target agree. The target alone won't do, as it
// indexes bones for some types and slots for others.
bool Keys(const SkAnimation* animation, const SkTimeline* other) {
    for (const SkTimeline* timeline : animation->timelines)
        if (timeline->type == other->type && timeline->target == other->target) return true;
    return false;
}

void FireEvents(const SkTimeline* timeline, float lastTime, float time, SkVector<const SkEvent*>* out) {
    const int32_t count = static_cast<int32_t>(timeline->times.size());
    // The search skips keys at lastTime itself, since the previous call has fired them. With keys
    // at 0, 0.5 and 1, going from 0.5 to 1 fires only the last. A negative lastTime starts at
    // frame 0, so that a key at time 0 fires too.
    int32_t frame = lastTime < 0 ? 0 : SkTimeline_Search(timeline, lastTime);
    for (; frame < count && timeline->times[static_cast<size_t>(frame)] <= time; ++frame)
        if (timeline->times[static_cast<size_t>(frame)] > lastTime || lastTime < 0)
            out->push_back(timeline->events[static_cast<size_t>(frame)]);
}

// Frees the entry and the chain it mixes from. An entry that is to survive has to be unlinked from
// mixingFrom first.
void DisposeEntry(SkTrackEntry* entry) {
    while (entry != nullptr) {
        SkTrackEntry* from = entry->mixingFrom;
        SkDelete(entry);
        entry = from;
    }
}

} // namespace

// Binary search over ascending times. For times 0, 0.5, 1 and t 0.5, the middle 1 isn't above t,
// so low becomes 2; then 1 is above t and high becomes 2, the result. The frame in force is the
// one before it, and of several keys at one time the last wins.
int32_t SkTimeline_Search(const SkTimeline* timeline, float t) {
    int32_t low = 0, high = static_cast<int32_t>(timeline->times.size());
    while (low < high) {
        const int32_t middle = (low + high) / 2;
        if (timeline->times[static_cast<size_t>(middle)] > t)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

void SkAnimation_Apply(const SkAnimation* animation, SkSkeleton* skeleton, float lastTime, float time, bool loop,
                       SkVector<const SkEvent*>* events, float alpha) {
    const float duration = animation->duration;
    if (loop && duration > 0) {
        // Both times wrap separately: with a duration of 1, going from 0.9 to 1.2 gives a lastTime
        // of 0.9 and a time of about 0.2, and lastTime being the greater shows that the end was
        // passed. A negative lastTime isn't wrapped, as it marks that nothing has fired yet.
        time = std::fmod(time, duration);
        if (time < 0) time += duration;
        if (lastTime > 0) lastTime = std::fmod(lastTime, duration);
    }
    for (const SkTimeline* timeline : animation->timelines) {
        if (timeline->type == SkTimelineType::Event) {
            if (events == nullptr) continue;
            if (lastTime > time) { // wrapped: the rest of the pass, then the new pass from its start
                FireEvents(timeline, lastTime, duration, events);
                FireEvents(timeline, -1, time, events);
            } else if (lastTime < time || lastTime < 0) {
                FireEvents(timeline, lastTime, time, events);
            }
            continue;
        }
        ApplyTimeline(timeline, skeleton, time, alpha);
    }
}

// One object serves all callers, so its address can also stand in the mix table as a from or to
// animation.
const SkAnimation* SkAnimation_Empty() {
    static const SkAnimation empty;
    return &empty;
}

SkAnimationStateData* SkAnimationStateData_Create(SkSkeletonData* data) {
    SkAnimationStateData* stateData = SkNew<SkAnimationStateData>();
    stateData->skeletonData = data;
    return stateData;
}

void SkAnimationStateData_Dispose(SkAnimationStateData* data) {
    SkDelete(data);
}

// Pairs are compared by address and have a direction: a mix from one animation to another says
// nothing about the way back. Setting a pair again replaces its duration.
void SkAnimationStateData_SetMix(SkAnimationStateData* data, const SkAnimation* from, const SkAnimation* to,
                                 float duration) {
    for (SkAnimationStateData::Mix& mix : data->mixes)
        if (mix.from == from && mix.to == to) {
            mix.duration = duration;
            return;
        }
    data->mixes.push_back({from, to, duration});
}

float SkAnimationStateData_GetMix(const SkAnimationStateData* data, const SkAnimation* from, const SkAnimation* to) {
    for (const SkAnimationStateData::Mix& mix : data->mixes)
        if (mix.from == from && mix.to == to) return mix.duration;
    return data->defaultMix;
}

SkAnimationState* SkAnimationState_Create(SkAnimationStateData* data) {
    if (data == nullptr) return nullptr;
    SkAnimationState* state = SkNew<SkAnimationState>();
    state->data = data;
    return state;
}

void SkAnimationState_Dispose(SkAnimationState* state) {
    if (state == nullptr) return;
    // The tracks hold plain pointers, so deleting the state alone would leak the entries. The
    // state data isn't freed here.
    SkAnimationState_ClearTracks(state);
    SkDelete(state);
}

SkTrackEntry* SkAnimationState_GetCurrent(const SkAnimationState* state, int32_t track) {
    if (track < 0 || track >= static_cast<int32_t>(state->tracks.size())) return nullptr;
    return state->tracks[static_cast<size_t>(track)];
}

namespace {

// Puts a new entry on the track and either mixes from the current one or frees it. The duration
// comes from the mix table with useTable, else from the argument; on an empty track there is
// nothing to mix from and it has no effect.
SkTrackEntry* SetEntry(SkAnimationState* state, int32_t track, const SkAnimation* animation, bool loop,
                       float mixDuration, bool useTable) {
    if (track < 0) return nullptr;
    if (track >= static_cast<int32_t>(state->tracks.size())) state->tracks.resize(static_cast<size_t>(track) + 1, nullptr);
    // Taken after the resize, which may move the list and would leave an earlier reference
    // dangling.
    SkTrackEntry*& slot = state->tracks[static_cast<size_t>(track)];
    // Made before the current entry is touched: if the request is refused, the track still plays
    // what it did.
    SkTrackEntry* entry = SkNew<SkTrackEntry>();
    entry->animation = animation;
    entry->trackIndex = track;
    entry->loop = loop;
    SkTrackEntry* current = slot;
    if (current != nullptr) {
        if (useTable) mixDuration = SkAnimationStateData_GetMix(state->data, current->animation, animation);
        entry->mixDuration = mixDuration;
        if (mixDuration > 0) {
            DisposeEntry(current->mixingFrom); // one level of mixing is kept
            // Without this the freed entry would be disposed a second time when current itself
            // goes.
            current->mixingFrom = nullptr;
            entry->mixingFrom = current;
        } else {
            DisposeEntry(current);
        }
    }
    slot = entry;
    return entry;
}

} // namespace

SkTrackEntry* SkAnimationState_SetAnimation(SkAnimationState* state, int32_t track, const SkAnimation* animation,
                                            bool loop) {
    if (animation == nullptr) return nullptr;
    return SetEntry(state, track, animation, loop, 0, true);
}

SkTrackEntry* SkAnimationState_SetEmptyAnimation(SkAnimationState* state, int32_t track, float mixDuration) {
    return SetEntry(state, track, SkAnimation_Empty(), false, mixDuration, false);
}

void SkAnimationState_ClearTrack(SkAnimationState* state, int32_t track) {
    if (track < 0 || track >= static_cast<int32_t>(state->tracks.size())) return;
    DisposeEntry(state->tracks[static_cast<size_t>(track)]);
    state->tracks[static_cast<size_t>(track)] = nullptr;
}

void SkAnimationState_ClearTracks(SkAnimationState* state) {
    for (SkTrackEntry*& entry : state->tracks) {
        DisposeEntry(entry);
        entry = nullptr;
    }
    state->tracks.clear();
}

void SkAnimationState_Update(SkAnimationState* state, float delta) {
    delta *= state->timeScale;
    for (SkTrackEntry* entry : state->tracks) {
        if (entry == nullptr) continue;
        // The mix clock below takes the state's time scale but not the entry's, so an entry halted
        // with a time scale of 0 still finishes its mix.
        entry->trackTime += delta * entry->timeScale;
        if (SkTrackEntry* from = entry->mixingFrom) {
            from->trackTime += delta * from->timeScale;
            entry->mixTime += delta;
        }
    }
}

void SkAnimationState_Apply(SkAnimationState* state, SkSkeleton* skeleton) {
    // The listener runs game code, which may set an animation on a new track (the track list moves),
    // clear a track (its entry is disposed) or apply this state again: it is called only once the
    // loops below are done, with the events gathered here. The list is taken from the state, so that an
    // apply from inside a listener call gathers into a list of its own.
    SkVector<SkFiredEvent> fired;
    fired.swap(state->firedEvents);
    // An earlier apply that ended by an exception may have left events in the list.
    fired.clear();
    SkVector<const SkEvent*>& events = state->trackEvents;
    for (SkTrackEntry* entry : state->tracks) {
        if (entry == nullptr) continue;
        const float lastTime = entry->trackLast;
        if (SkTrackEntry* from = entry->mixingFrom) {
            const float alpha = entry->mixDuration > 0 ? std::fmin(1.0f, entry->mixTime / entry->mixDuration) : 1.0f;
            // The flags run parallel to the two timeline lists and are kept for the whole mix,
            // which saves comparing the lists at each apply.
            if (!entry->mixKeysReady) {
                // Made aside and taken whole: a refusal leaves no table half made for the next apply to add to.
                SkVector<uint8_t> keyedByFrom, keyedByTo;
                for (const SkTimeline* timeline : entry->animation->timelines)
                    keyedByFrom.push_back(Keys(from->animation, timeline) ? 1 : 0);
                for (const SkTimeline* timeline : from->animation->timelines)
                    keyedByTo.push_back(Keys(entry->animation, timeline) ? 1 : 0);
                entry->keyedByFrom.swap(keyedByFrom);
                entry->keyedByTo.swap(keyedByTo);
                entry->mixKeysReady = true;
            }
            // The old entry is posed at full weight as the base of the mix. Properties that only
            // the new entry keys then go to setup, so that they don't start from a value left by
            // the previous frame. Only after that is the new entry laid over with alpha: a bone at
            // x 10 in the old and 20 in the new stands at 12.5 for alpha 0.25.
            SkAnimation_Apply(from->animation, skeleton, -1, from->trackTime, from->loop, nullptr, 1);
            const SkVector<SkTimeline*>& to = entry->animation->timelines;
            for (size_t i = 0; i < to.size(); ++i)
                if (to[i]->type != SkTimelineType::Event && !entry->keyedByFrom[i]) MixToSetup(to[i], skeleton, 1);
            SkAnimation_Apply(entry->animation, skeleton, lastTime, entry->trackTime, entry->loop, &events, alpha);
            const SkVector<SkTimeline*>& old = from->animation->timelines;
            // What only the old entry keys fades towards setup: x 10 with a setup of 0 gives 7.5
            // at alpha 0.25.
            for (size_t i = 0; i < old.size(); ++i)
                if (old[i]->type != SkTimelineType::Event && !entry->keyedByTo[i]) MixToSetup(old[i], skeleton, alpha);
            if (alpha >= 1) { // the mix is over once its end has been posed
                DisposeEntry(from);
                entry->mixingFrom = nullptr;
                entry->keyedByFrom.clear();
                entry->keyedByTo.clear();
                entry->mixKeysReady = false;
            }
        } else {
            SkAnimation_Apply(entry->animation, skeleton, lastTime, entry->trackTime, entry->loop, &events, 1);
        }
        // Stored unwrapped, as SkAnimation_Apply wraps it itself. A second apply without an update
        // finds both times equal and fires no event again.
        entry->trackLast = entry->trackTime;
        // The track index is copied, because a listener may have freed the entry by the time the
        // event is delivered.
        for (const SkEvent* event : events)
            fired.push_back({entry->trackIndex, event});
        events.clear();
    }
    // The listener is read anew for each event, so one call may replace or remove it for the
    // events that follow.
    for (const SkFiredEvent& event : fired)
        if (state->listener != nullptr) state->listener(state, SkEventType::Event, event.track, event.event);
    fired.clear();
    // Hands the storage back for the next apply. A list left there by an apply from inside a
    // listener call is freed with the local one.
    state->firedEvents.swap(fired);
}
