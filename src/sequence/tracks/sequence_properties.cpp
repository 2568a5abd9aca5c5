// The eleven script properties of a sequence. Every member but tracks (when read) refuses an array
// index with "trying to index a property which is not an array".
#include "base/console/console.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/values/code_error.h"
#include "runtime/values/property_accessor.h"
#include "runtime/values/rvalue.h"
#include "sequence/objects/sequence_values.h"
#include "sequence/tracks/keyframe_store.h"
#include "sequence/tracks/sequence.h"

#include <vector>

namespace {

// One slot serves the whole process: the setup of each sequence passes its address, so the
// accessors sit on a shared prototype instead of on each object.
QXObjectBase* s_prototype = nullptr;

// The accessors get self as a plain object pointer, so its kind is checked before the cast. Null
// or another kind gives null, on which they return without touching the result or the object.
CSequence* SequenceOf(QXObjectBase* self) {
    return self != nullptr && self->objectKind == OBJECT_KIND_SEQUENCE ? static_cast<CSequence*>(self)
                                                                       : nullptr;
}

// The sequence of a plain member's read; null after an index was refused.
CSequence* ForRead(QXObjectBase* self, int32_t argc) {
    // A plain read carries no arguments, so 0 is the count allowed: reading name arrives with argc
    // 0 and passes, name[2] with argc 1 and is refused.
    CSequence* sequence = SequenceOf(self);
    return sequence != nullptr && !Sequence_RejectIndex(argc, 0) ? sequence : nullptr;
}

// The same for a write (the value, then the index).
CSequence* ForWrite(QXObjectBase* self, int32_t argc) {
    // The value comes first in args, so one argument is normal and a second one is an index.
    // Requiring argc >= 1 here lets the setters read args[0] without a check of their own.
    CSequence* sequence = SequenceOf(self);
    return sequence != nullptr && argc >= 1 && !Sequence_RejectIndex(argc, 1) ? sequence : nullptr;
}

// A sequence whose name was never set holds null, which scripts see as an empty string.
void GetName(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue*) {
    if (CSequence* sequence = ForRead(self, argc))
        RValue_SetString(result, sequence->name != nullptr ? sequence->name : "");
}

void SetName(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    if (CSequence* sequence = ForWrite(self, argc))
        Sequence_ReplaceText(&sequence->name, Arg_GetString(args, 0));
}

void GetLoopMode(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue*) {
    if (CSequence* sequence = ForRead(self, argc)) RValue_SetReal(result, sequence->loopMode);
}

// The test is made on the converted integer: 0, 1 and 2 are stored, while 3 or -1 is only logged
// and the old mode stays. The message prints the value as a real, as the script passed it.
void SetLoopMode(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    CSequence* sequence = ForWrite(self, argc);
    if (sequence == nullptr) return;
    const int32_t mode = RValue_ToInt32(&args[0]);
    if (mode >= 0 && mode <= 2)
        sequence->loopMode = mode;
    else
        DebugConsole().Output("Trying to set loopmode property of sequence to out-of-bounds value %f\n",
                              Sequence_SetterReal(&args[0]));
}

void GetSpeedType(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue*) {
    if (CSequence* sequence = ForRead(self, argc)) RValue_SetReal(result, sequence->playbackSpeedType);
}

// Handled like the loop mode, but with two legal values, 0 and 1; anything else is logged and
// changes nothing.
void SetSpeedType(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    CSequence* sequence = ForWrite(self, argc);
    if (sequence == nullptr) return;
    const int32_t speedType = RValue_ToInt32(&args[0]);
    if (speedType == 0 || speedType == 1)
        sequence->playbackSpeedType = speedType;
    else
        DebugConsole().Output(
            "Trying to set playbackSpeedType property of sequence to out-of-bounds value %f\n",
            Sequence_SetterReal(&args[0]));
}

// The member is a template argument, not a parameter, so each instance is a plain function with
// the accessor signature and can stand in the table below.
template <float CSequence::*Field>
void GetFloat(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue*) {
    if (CSequence* sequence = ForRead(self, argc)) RValue_SetReal(result, sequence->*Field);
}

// floor: the smallest value stored (a lower value stores the floor); none for plain members.
template <float CSequence::*Field, bool Floored>
void SetFloat(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    CSequence* sequence = ForWrite(self, argc);
    if (sequence == nullptr) return;
    float value = Sequence_SetterFloat(&args[0]);
    // Written as !(value > 0) instead of value < 0 so that a NaN also becomes 0: -3 and NaN store
    // 0, 0.5 stays 0.5.
    if (Floored && !(value > 0)) value = 0;
    sequence->*Field = value;
}

// Without a store the result is the real -1, the same answer a missing object gives.
template <CKeyFrameStore* CSequence::*Store>
void GetKeyframes(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue* args) {
    CSequence* sequence = SequenceOf(self);
    if (sequence == nullptr || Sequence_RejectIndex(argc, 0)) return;
    if (sequence->*Store == nullptr) {
        RValue_SetReal(result, -1);
        return;
    }
    KeyframeStore_GetKeyframes(sequence->*Store, result, 0, args);
}

// The whole set of keyframes is replaced at once, so a second argument (an index) raises an error
// instead of being applied. A missing store reads as -1 above, but here it is an error because
// there is nothing to write into.
template <CKeyFrameStore* CSequence::*Store>
void SetKeyframes(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    CSequence* sequence = SequenceOf(self);
    if (sequence == nullptr || argc < 1) return;
    if (argc >= 2) {
        Code_RaiseError("Can't currently set an individual element of the keyframes property");
        return;
    }
    if (sequence->*Store == nullptr) {
        Code_RaiseError("Sequence data is corrupted");
        return;
    }
    KeyframeStore_ReplaceKeyframes(sequence->*Store, &args[0]);
}

// The list keeps no count, so it is walked once first; the count then bounds the index or sizes
// the array. Both forms follow the list from its front, so tracks[0] is the track added last.
void GetTracks(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue* args) {
    CSequence* sequence = SequenceOf(self);
    if (sequence == nullptr) return;
    int32_t count = 0;
    for (const CSequenceBaseTrack* track = sequence->tracks.first; track != nullptr; track = track->next)
        ++count;
    if (argc > 0) {
        // With three tracks, 0 to 2 are accepted and 3 or -1 raises. That check is what lets the
        // walk below follow next without testing for null.
        const int32_t index = Sequence_IndexArgument(args, 0);
        if (index < 0 || index >= count) {
            Code_RaiseError("trying to access index %d from an array with %d elements", index, count);
            return;
        }
        CSequenceBaseTrack* track = sequence->tracks.first;
        for (int32_t i = 0; i < index; ++i)
            track = track->next;
        Sequence_SetObjectResult(result, track);
        return;
    }
    RefDynamicArrayOfRValue* array = Sequence_NewArrayResult(result, count);
    if (array == nullptr) return;
    // The array was made with count elements and the list has not changed since, so i stops at
    // count - 1.
    int32_t i = 0;
    for (CSequenceBaseTrack* track = sequence->tracks.first; track != nullptr; track = track->next)
        Sequence_SetArrayObject(array, i++, track);
}

// All checks come before the list is touched, so a refused array leaves the old tracks in place.
// TrackList::Assign adds each track at the front: writing [A, B, C] gives the list C, B, A.
void SetTracks(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    CSequence* sequence = SequenceOf(self);
    if (sequence == nullptr || argc < 1) return;
    if (argc >= 2) {
        Code_RaiseError("Can't currently set an individual element of the tracks property");
        return;
    }
    // A value that is no array is ignored without an error.
    if (RValue_GetKind(&args[0]) != RVK_ARRAY || args[0].arr == nullptr) return;
    const RefDynamicArrayOfRValue* array = args[0].arr;
    if (array->length > 0 && array->items == nullptr) {
        Code_RaiseError("Invalid array passed to tracks property");
        return;
    }
    // Every entry is checked before any is used. The cast in the copying loop below relies on
    // this, as it does not look at the kind again and expects no null.
    for (int32_t i = 0; i < array->length; ++i)
        if (Sequence_ObjectOfKind(&array->items[i], OBJECT_KIND_SEQUENCE_TRACK) == nullptr) {
            Code_RaiseError("Entry %d in array passed to tracks property is not a track", i);
            return;
        }
    std::vector<CSequenceBaseTrack*> tracks;
    tracks.reserve(static_cast<size_t>(array->length));
    for (int32_t i = 0; i < array->length; ++i)
        tracks.push_back(static_cast<CSequenceBaseTrack*>(array->items[i].obj));
    sequence->tracks.Assign(sequence, tracks);
}

// Each row is the script name, the getter and the setter. Only length and volume are floored at 0;
// speed and origin may be negative.
constexpr PrototypeAccessorRow kMembers[] = {
    {"name", GetName, SetName},
    {"loopmode", GetLoopMode, SetLoopMode},
    {"playbackSpeed", GetFloat<&CSequence::playbackSpeed>, SetFloat<&CSequence::playbackSpeed, false>},
    {"playbackSpeedType", GetSpeedType, SetSpeedType},
    {"length", GetFloat<&CSequence::length>, SetFloat<&CSequence::length, true>},
    {"xorigin", GetFloat<&CSequence::xorigin>, SetFloat<&CSequence::xorigin, false>},
    {"yorigin", GetFloat<&CSequence::yorigin>, SetFloat<&CSequence::yorigin, false>},
    {"volume", GetFloat<&CSequence::volume>, SetFloat<&CSequence::volume, true>},
    {"messageEventKeyframes", GetKeyframes<&CSequence::messageEventStore>,
     SetKeyframes<&CSequence::messageEventStore>},
    {"momentKeyframes", GetKeyframes<&CSequence::momentStore>, SetKeyframes<&CSequence::momentStore>},
    {"tracks", GetTracks, SetTracks},
};

} // namespace

// The row count is computed from the table, so a property is added by adding a row to kMembers
// alone.
void Sequence_InitProperties(CSequence* sequence) {
    sequence->InitPrototypeAccessors(&s_prototype, "Sequence", "SequencePrototype", kMembers,
                                     static_cast<int32_t>(sizeof kMembers / sizeof kMembers[0]));
}
