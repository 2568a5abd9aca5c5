// The skeleton_animation_* built-ins: self's animation per track, its frame and position, mixes,
// durations and event frames of the sprite's animations. Self's record is taken after the arguments are
// read: reading a struct argument runs script code, which may change self's sprite or delete it.
#include "sprite/builtins/skeleton_builtins.h"

#include "base/console/console.h"
#include "instance/instances/instance.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "sprite/builtins/skeleton_builtin_support.h"
#include "sprite/skeleton/skeleton_instance.h"

#include <algorithm>
#include <cmath>

namespace {

// After a set that did not mix on track 0, the instance restarts its animation.
void Restart(QXObjectBase* self, CSkeletonInstance* record) {
    // Self may be an object of another kind, such as a struct, which has no image_index; the kind
    // is tested before the cast for that reason. The skeleton's own frame is reset in either case.
    if (self != nullptr && self->objectKind == OBJECT_KIND_INSTANCE) static_cast<CInstance*>(self)->image_index = 0;
    record->SetFrame(0, 0);
}

// Self is asked for its record twice. The first time avoids converting arguments when there is no
// skeleton; the second fetches a fresh pointer, as the conversions may have replaced or freed the
// first one.
void F_AnimationSet(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t argc, RValue* args) {
    if (SkeletonBuiltin_Self(self) == nullptr) return SkeletonBuiltin_Number(result, 0);
    const char* name = Arg_GetString(args, 0);
    // The loop flag is optional and defaults to looping, so argc has to be checked before args[1]
    // is touched.
    const bool loop = argc >= 2 ? Arg_GetBool(args, 1) : true;
    CSkeletonInstance* record = SkeletonBuiltin_Self(self);
    if (record == nullptr) return SkeletonBuiltin_Number(result, 0);
    // A true return means the new animation is being mixed in, and a restart would then disturb
    // the running mix. The return value decides nothing else: the script gets 1 in both cases.
    if (!record->SetAnimation(name, loop, self)) Restart(self, record);
    SkeletonBuiltin_Number(result, 1);
}

// The form with a track. It answers -1 without a skeleton, where skeleton_animation_set answers 0.
void F_AnimationSetExt(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t argc, RValue* args) {
    if (SkeletonBuiltin_Self(self) == nullptr) return SkeletonBuiltin_Number(result, -1);
    const char* name = Arg_GetString(args, 0);
    const int32_t track = Arg_GetInt32(args, 1);
    const bool loop = argc >= 3 ? Arg_GetBool(args, 2) : true;
    CSkeletonInstance* record = SkeletonBuiltin_Self(self);
    if (record == nullptr) return SkeletonBuiltin_Number(result, -1);
    // The call stands first in the condition, so the animation is set for any track. The restart
    // follows for track 0 alone, since it resets image_index and the frame of track 0.
    if (!record->SetAnimationExt(name, track, loop, self) && track == 0) Restart(self, record);
    SkeletonBuiltin_Number(result, 1);
}

// Serves skeleton_animation_get, which has no argument and means track 0, and
// skeleton_animation_get_ext, which names the track. Without a skeleton the name is empty.
void F_AnimationGet(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t argc, RValue* args) {
    const int32_t track = argc == 1 ? Arg_GetInt32(args, 0) : 0;
    CSkeletonInstance* record = SkeletonBuiltin_Self(self);
    SkeletonBuiltin_String(result, record != nullptr ? record->GetAnimationName(track) : "");
}

// Sets the mix duration for going from one named animation to another. The order of the names
// matters: the opposite direction is a separate call.
void F_AnimationMix(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    if (SkeletonBuiltin_Self(self) == nullptr) return SkeletonBuiltin_Number(result, -1);
    const char* from = Arg_GetString(args, 0);
    const char* to = Arg_GetString(args, 1);
    const float duration = Arg_GetFloat(args, 2);
    CSkeletonInstance* record = SkeletonBuiltin_Self(self);
    if (record == nullptr) return SkeletonBuiltin_Number(result, -1);
    record->SetMix(from, to, duration);
    SkeletonBuiltin_Number(result, 1);
}

void F_AnimationClear(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    // The result is 0 with or without a skeleton, so the script cannot tell the cases apart.
    // Without one the track argument is not converted.
    if (SkeletonBuiltin_Self(self) != nullptr) {
        const int32_t track = Arg_GetInt32(args, 0);
        if (CSkeletonInstance* record = SkeletonBuiltin_Self(self)) record->AnimationClear(track);
    }
    SkeletonBuiltin_Number(result, 0);
}

// Needs a record that is not null. An unknown name prints a warning and returns null, which
// callers turn into their own neutral answer.
const SkAnimation* NamedAnimation(const CSkeletonInstance* record, const char* name) {
    const SkAnimation* animation = SkSkeletonData_FindAnimation(record->data, name);
    if (animation == nullptr) DebugConsole().Output("WARNING: Could not find animation \"%s\"\n", name);
    return animation;
}

// The animation of the name argument in self's record; null without a record.
const SkAnimation* SelfAnimation(QXObjectBase* self, const RValue* args) {
    // SkeletonBuiltin_SelfAfterName fills in the name and returns the record, so the name may be
    // used once the record is known not to be null.
    const char* name = nullptr;
    const CSkeletonInstance* record = SkeletonBuiltin_SelfAfterName(self, args, &name);
    return record != nullptr ? NamedAnimation(record, name) : nullptr;
}

void F_AnimationGetDuration(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const SkAnimation* animation = SelfAnimation(self, args);
    SkeletonBuiltin_Number(result, animation != nullptr ? animation->duration : 0);
}

void F_AnimationGetFrames(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const SkAnimation* animation = SelfAnimation(self, args);
    // The rate is cut to a whole number before the multiplication, and adding 0.5 before the
    // second cut rounds the product to the nearest frame. At rate 30 a duration of 1.25 gives
    // 37.5, then 38. WholeFrames does not round up and gets 37 for the same animation.
    const double rate = std::trunc(Skeleton_FrameRateNoSprite());
    SkeletonBuiltin_Number(result, animation != nullptr ? std::trunc(rate * animation->duration + 0.5) : 0);
}

void F_AnimationGetFrame(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    // -1 stands for no skeleton, as 0 is a valid frame.
    if (SkeletonBuiltin_Self(self) == nullptr) return SkeletonBuiltin_Number(result, -1);
    const int32_t track = Arg_GetInt32(args, 0);
    const CSkeletonInstance* record = SkeletonBuiltin_Self(self);
    SkeletonBuiltin_Number(result, record != nullptr ? record->GetFrame(track) : -1);
}

void F_AnimationSetFrame(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    if (SkeletonBuiltin_Self(self) != nullptr) {
        const int32_t track = Arg_GetInt32(args, 0);
        const float frame = Arg_GetFloat(args, 1);
        // The record is fetched again after both conversions and may have gone by then; the frame
        // is then dropped and the result is still 0.
        if (CSkeletonInstance* record = SkeletonBuiltin_Self(self)) record->SetFrame(track, frame);
    }
    SkeletonBuiltin_Number(result, 0);
}

// The frame count of a track at the rate without sprite, truncated.
double WholeFrames(const CSkeletonInstance* record, int32_t track) {
    // A record may have no animation state yet, and a track may have no current entry. Both count
    // as zero frames.
    const SkTrackEntry* entry = record->state != nullptr ? SkAnimationState_GetCurrent(record->state, track) : nullptr;
    if (entry == nullptr || entry->animation == nullptr) return 0;
    const double frames = std::trunc(Skeleton_FrameRateNoSprite() * entry->animation->duration);
    // An infinite or undefined product becomes 0 too, so callers need just one test for a track
    // without usable frames.
    return std::isfinite(frames) ? frames : 0;
}

void F_AnimationGetPosition(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const int32_t track = Arg_GetInt32(args, 0);
    CSkeletonInstance* record = SkeletonBuiltin_Self(self);
    const double frames = record != nullptr ? WholeFrames(record, track) : 0;
    // Zero frames would be divided by below. This also covers a null record, for which frames was
    // set to 0, so record can be used after this line.
    if (frames == 0) return SkeletonBuiltin_Number(result, -1);
    // The frame is cut to a whole number before the division: frame 18.6 of 37 gives 18 / 37,
    // about 0.486. The clamp keeps a frame beyond the count at 1.
    SkeletonBuiltin_Number(result, std::clamp(std::trunc(record->GetFrame(track)) / frames, 0.0, 1.0));
}

void F_AnimationSetPosition(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const int32_t track = Arg_GetInt32(args, 0);
    double position = Arg_GetFloat(args, 1);
    CSkeletonInstance* record = SkeletonBuiltin_Self(self);
    // Keeps the fraction, so positions wrap around: 2.25 becomes 0.25, and 1.0 becomes 0, the
    // start. A negative one is moved up by the next line, -0.25 to 0.75.
    position -= std::trunc(position);
    if (position < 0) position += 1;
    const double frames = record != nullptr ? WholeFrames(record, track) : 0;
    // An infinite position has turned into NaN by the subtraction above and is refused here. With
    // 37 frames, 0.5 gives 18.5 and so frame 18. The upper limit of frames - 1 matters for a tiny
    // negative position, which rounds to exactly 1 when 1 is added and would otherwise give frame
    // 37.
    if (frames != 0 && std::isfinite(position))
        record->SetFrame(track, static_cast<float>(std::clamp(std::trunc(frames * position), 0.0, frames - 1)));
    SkeletonBuiltin_Number(result, 0);
}

// A track question of self's record: false without one (the track argument is then not read).
template <bool (CSkeletonInstance::*Ask)(int32_t) const>
void F_AnimationTrackAsk(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    if (SkeletonBuiltin_Self(self) == nullptr) return SkeletonBuiltin_Bool(result, false);
    const int32_t track = Arg_GetInt32(args, 0);
    const CSkeletonInstance* record = SkeletonBuiltin_Self(self);
    // Calls the member function chosen by the template argument, on the record fetched after the
    // conversion.
    SkeletonBuiltin_Bool(result, record != nullptr && (record->*Ask)(track));
}

void F_AnimationGetEventFrames(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    // The answer for all failures below is an array holding -1, so scripts receive an array in
    // every case and can index it without a type check.
    static const double kNone[] = {-1};
    const char* animationName = Arg_GetString(args, 0);
    const char* eventName = Arg_GetString(args, 1);
    CSkeletonInstance* record = SkeletonBuiltin_Self(self);
    const SkAnimation* animation = record != nullptr ? NamedAnimation(record, animationName) : nullptr;
    if (animation == nullptr) return SkeletonBuiltin_NumberArray(result, kNone, 1);
    if (animation->timelines.empty()) {
        DebugConsole().Output("WARNING: Animation \"%s\" has no timelines\n", animationName);
        return SkeletonBuiltin_NumberArray(result, kNone, 1);
    }
    const SkTimeline* events = nullptr;
    // The search stops at the first event timeline; events are taken from that one alone.
    for (const SkTimeline* timeline : animation->timelines)
        if (timeline->type == SkTimelineType::Event) {
            events = timeline;
            break;
        }
    if (events == nullptr) {
        DebugConsole().Output("WARNING: Could not find any events in animation \"%s\"\n", animationName);
        return SkeletonBuiltin_NumberArray(result, kNone, 1);
    }
    // The rate is not cut here, and neither are the products: an event at 0.25 seconds with rate
    // 30 is reported as frame 7.5.
    const double rate = Skeleton_FrameRateNoSprite();
    SkVector<double> frames;
    // Every event with the wanted name is collected in timeline order, so one that fires twice in
    // the animation yields two entries.
    for (const SkEvent* event : events->events)
        if (event->data->name == eventName) frames.push_back(event->time * rate);
    if (frames.empty()) {
        DebugConsole().Output("WARNING: Could not find event with name \"%s\" in animation \"%s\"\n", eventName,
                              animationName);
        return SkeletonBuiltin_NumberArray(result, kNone, 1);
    }
    SkeletonBuiltin_NumberArray(result, frames.data(), static_cast<int32_t>(frames.size()));
}

} // namespace

// The optional loop flags are not part of the counts given here, which is why the bodies test
// argc. F_AnimationGet is entered twice, with no argument and with one, and tells the two apart by
// argc.
void SkeletonAnimation_InitFunctions() {
    Function_Add("skeleton_animation_set", F_AnimationSet, 1);
    Function_Add("skeleton_animation_get", F_AnimationGet, 0);
    Function_Add("skeleton_animation_mix", F_AnimationMix, 3);
    Function_Add("skeleton_animation_set_ext", F_AnimationSetExt, 2);
    Function_Add("skeleton_animation_get_ext", F_AnimationGet, 1);
    Function_Add("skeleton_animation_get_duration", F_AnimationGetDuration, 1);
    Function_Add("skeleton_animation_get_frames", F_AnimationGetFrames, 1);
    Function_Add("skeleton_animation_clear", F_AnimationClear, 1);
    Function_Add("skeleton_animation_get_frame", F_AnimationGetFrame, 1);
    Function_Add("skeleton_animation_set_frame", F_AnimationSetFrame, 2);
    Function_Add("skeleton_animation_is_looping", F_AnimationTrackAsk<&CSkeletonInstance::IsLooping>, 1);
    Function_Add("skeleton_animation_is_finished", F_AnimationTrackAsk<&CSkeletonInstance::IsAnimationFinished>, 1);
    Function_Add("skeleton_animation_get_position", F_AnimationGetPosition, 1);
    Function_Add("skeleton_animation_set_position", F_AnimationSetPosition, 2);
    Function_Add("skeleton_animation_get_event_frames", F_AnimationGetEventFrames, 2);
}
