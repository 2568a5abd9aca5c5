// The script properties of tracks: type, name, subType, traits, tracks, visible, enabled, linked,
// linkedTrack and keyframes; mask and subject of clip masks; interpolation of real and colour tracks.
#include "base/console/console.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/values/code_error.h"
#include "runtime/gc/gc.h"
#include "runtime/values/property_accessor.h"
#include "runtime/values/rvalue.h"
#include "sequence/objects/sequence_values.h"
#include "sequence/tracks/keyframe_store.h"
#include "sequence/tracks/sequence_properties.h"
#include "sequence/tracks/sequence_track.h"

#include <array>
#include <iterator>
#include <vector>

namespace {

// Each script class has its own prototype slot, passed by address when a track is set up. Real and
// colour tracks have separate slots although they share one set of rows.
QXObjectBase* s_trackPrototype = nullptr;
QXObjectBase* s_clipMaskPrototype = nullptr;
QXObjectBase* s_realPrototype = nullptr;
QXObjectBase* s_colourPrototype = nullptr;

// The kind check is what makes the cast valid. For null or an object of another kind the accessors
// do nothing and leave the result as it was.
CSequenceBaseTrack* TrackOf(QXObjectBase* self) {
    return self != nullptr && self->objectKind == OBJECT_KIND_SEQUENCE_TRACK
               ? static_cast<CSequenceBaseTrack*>(self)
               : nullptr;
}

// The track of a plain read, null after an index was refused.
CSequenceBaseTrack* ForRead(QXObjectBase* self, int32_t argc) {
    // A read has no value argument, so an index would be argument 0. The object is tested first,
    // so one that is not a track never gets as far as the index check.
    CSequenceBaseTrack* track = TrackOf(self);
    return track != nullptr && !Sequence_RejectIndex(argc, 0) ? track : nullptr;
}

// The same for a plain write (the value, then the index).
CSequenceBaseTrack* ForWrite(QXObjectBase* self, int32_t argc) {
    CSequenceBaseTrack* track = TrackOf(self);
    // Requiring one argument here lets the setters read args[0] without a test of their own.
    return track != nullptr && argc >= 1 && !Sequence_RejectIndex(argc, 1) ? track : nullptr;
}

void GetType(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue*) {
    if (CSequenceBaseTrack* track = ForRead(self, argc)) RValue_SetReal(result, track->type);
}

void GetName(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue*) {
    if (CSequenceBaseTrack* track = ForRead(self, argc))
        RValue_SetString(result, track->name != nullptr ? track->name : "");
}

void SetName(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    CSequenceBaseTrack* track = ForWrite(self, argc);
    if (track == nullptr) return;
    // The name is stored before SetParameterFromName runs: that call takes no argument, so it has
    // to work from what the track already holds.
    Sequence_ReplaceText(&track->name, Arg_GetString(args, 0));
    track->SetParameterFromName();
}

void GetSubType(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue*) {
    if (CSequenceBaseTrack* track = ForRead(self, argc)) RValue_SetReal(result, track->subType);
}

void GetTraits(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue*) {
    if (CSequenceBaseTrack* track = ForRead(self, argc)) Sequence_SetInt32Result(result, track->traits);
}

void SetTraits(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    if (CSequenceBaseTrack* track = ForWrite(self, argc)) track->traits = RValue_ToInt32(&args[0]);
}

// Answers one sub-track when an index is given and an array of them all otherwise, which is why it
// calls TrackOf rather than ForRead. The linked list is copied to a vector first to give both a
// count and access by position.
void GetTracks(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue* args) {
    CSequenceBaseTrack* track = TrackOf(self);
    if (track == nullptr) return;
    std::vector<CSequenceBaseTrack*> subs;
    for (CSequenceBaseTrack* sub = track->subTracks.first; sub != nullptr; sub = sub->next)
        subs.push_back(sub);
    const auto count = static_cast<int32_t>(subs.size());
    if (argc > 0) {
        const int32_t index = Sequence_IndexArgument(args, 0);
        // With three sub-tracks the indexes 0 to 2 are accepted; 3 or -1 raises the error and sets
        // no result.
        if (index < 0 || index >= count) {
            Code_RaiseError("trying to access index %d from an array with %d elements", index, count);
            return;
        }
        Sequence_SetObjectResult(result, subs[index]);
        return;
    }
    RefDynamicArrayOfRValue* array = Sequence_NewArrayResult(result, count);
    if (array == nullptr) return;
    for (int32_t i = 0; i < count; ++i)
        Sequence_SetArrayObject(array, i, subs[i]);
}

void SetTracks(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    CSequenceBaseTrack* track = TrackOf(self);
    if (track == nullptr || argc < 1) return;
    // Two arguments mean a value and an index; the list can be replaced only as a whole.
    if (argc >= 2) {
        Code_RaiseError("Can't currently set an individual element of the tracks property");
        return;
    }
    std::vector<QXObjectBase*> subs;
    if (!Sequence_ReadObjectArray(&args[0], OBJECT_KIND_SEQUENCE_TRACK,
                                  "Invalid array passed to tracks property",
                                  "Entry %d in array passed to tracks property is not a track", &subs))
        return;
    // A track that holds this one would put it inside its own tree.
    for (size_t i = 0; i < subs.size(); ++i)
        if (Track_Reaches(static_cast<CSequenceBaseTrack*>(subs[i]), track)) {
            // All entries are checked before the list is touched, so one bad entry leaves the old
            // sub-tracks in place. If track A holds B, giving B the array [A] stops here with
            // entry 0, since A would otherwise end up beneath itself and walks down the tree would
            // not end.
            Code_RaiseError("Entry %d in array passed to tracks property is the track itself or holds it",
                            static_cast<int32_t>(i));
            return;
        }
    // Rebuilt from the back, each put at the front, so that reading gives the array order.
    std::vector<CSequenceBaseTrack*> fromTheBack;
    // For [A, B, C] this vector holds C, B, A; putting each at the front in turn leaves A first,
    // which is the order GetTracks then walks.
    fromTheBack.reserve(subs.size());
    for (auto it = subs.rbegin(); it != subs.rend(); ++it)
        fromTheBack.push_back(static_cast<CSequenceBaseTrack*>(*it));
    track->subTracks.Assign(track, fromTheBack);
    for (CSequenceBaseTrack* sub : fromTheBack) {
        // The parent link is a reference from the sub-track back to this track, so the barrier
        // names the sub-track as the holder, just as SetPart names the clip mask.
        sub->parent = track;
        GC_WriteBarrier(sub, track);
    }
}

// The state is stored as the absence of a tag: a track with no tag list, or none of this kind,
// reads 1, and one carrying the tag reads 0.
template <int32_t Kind>
void GetTagState(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue*) {
    if (CSequenceBaseTrack* track = ForRead(self, argc))
        RValue_SetReal(result, track->tags != nullptr && track->tags->Find(Kind) != nullptr ? 0 : 1);
}

// visible and enabled: true removes the tag of the kind, false adds one; the same state changes nothing.
template <int32_t Kind>
void SetTagState(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    CSequenceBaseTrack* track = ForWrite(self, argc);
    if (track == nullptr) return;
    const bool on = RValue_ToBool(&args[0]);
    const bool current = track->tags == nullptr || track->tags->Find(Kind) == nullptr;
    // Stopping here keeps repeated writes from piling up tags: setting visible to false twice adds
    // a single one, so a later true needs to remove just that one.
    if (on == current) return;
    if (on) {
        // The tag list cannot be null here: the wanted state is true and the current one false,
        // and the current one is false only when a tag was found in the list.
        track->tags->Remove(Kind);
        return;
    }
    // The rows use this template with TAG_DISABLE and TAG_INVISIBLE alone. A further kind would
    // land in the else branch and add the wrong tag, so it needs a branch of its own.
    if (Kind == TAG_DISABLE)
        track->AddTag(new TagDisable());
    else
        track->AddTag(new TagInvisible());
}

void GetLinked(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue*) {
    if (CSequenceBaseTrack* track = ForRead(self, argc))
        RValue_SetReal(result, track->GetLinkedTrack() != nullptr);
}

void GetLinkedTrack(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue*) {
    if (CSequenceBaseTrack* track = ForRead(self, argc))
        Sequence_SetObjectOrMinusOne(result, track->GetLinkedTrack());
}

// Works on the store that GetKeyframeStoreLinked answers, and gives -1 when there is none. An
// index is not refused here: the arguments go on to KeyframeStore_GetKeyframes along with the
// store.
void GetKeyframes(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue* args) {
    CSequenceBaseTrack* track = TrackOf(self);
    if (track == nullptr) return;
    CKeyFrameStore* store = track->GetKeyframeStoreLinked();
    if (store == nullptr) {
        RValue_SetReal(result, -1);
        return;
    }
    KeyframeStore_GetKeyframes(store, result, argc, args);
}

void SetKeyframes(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    CSequenceBaseTrack* track = TrackOf(self);
    if (track == nullptr || argc < 1) return;
    if (argc >= 2) {
        Code_RaiseError("Can't currently set an individual element of the keyframes property");
        return;
    }
    CKeyFrameStore* store = track->GetKeyframeStoreLinked();
    // Where a read answers -1 for a missing store, a write raises an error, as there is nothing to
    // receive the keyframes.
    if (store == nullptr) {
        Code_RaiseError("Track data is corrupted");
        return;
    }
    KeyframeStore_ReplaceKeyframes(store, &args[0]);
}

// The type number decides the cast, so mask and subject do nothing on a track of another type.
CSequenceClipMaskTrack* ClipOf(QXObjectBase* self) {
    CSequenceBaseTrack* track = TrackOf(self);
    return track != nullptr && track->type == TRACK_CLIPMASK ? static_cast<CSequenceClipMaskTrack*>(track)
                                                             : nullptr;
}

// The member pointer is a template argument, so a single body serves both fields and each use
// still yields a plain function that fits the accessor table.
template <CSequenceBaseTrack* CSequenceClipMaskTrack::*Part>
void GetPart(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue*) {
    CSequenceClipMaskTrack* clip = ClipOf(self);
    if (clip != nullptr && !Sequence_RejectIndex(argc, 0)) Sequence_SetObjectOrMinusOne(result, clip->*Part);
}

template <CSequenceBaseTrack* CSequenceClipMaskTrack::*Part, int32_t PartType>
void SetPart(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    CSequenceClipMaskTrack* clip = ClipOf(self);
    if (clip == nullptr || argc < 1 || Sequence_RejectIndex(argc, 1)) return;
    auto* part =
        static_cast<CSequenceBaseTrack*>(Sequence_ObjectOfKind(&args[0], OBJECT_KIND_SEQUENCE_TRACK));
    // A part that holds the clip mask would put it inside its own tree.
    if (part == nullptr || part->type != PartType || Track_Reaches(part, clip)) {
        Code_RaiseErrorText(PartType == TRACK_CLIPMASK_MASK
                                ? "Attempting to set mask track to an invalid value"
                                : "Attempting to set subject track to an invalid value");
        return;
    }
    // Reached only after every check has passed, so a refused value keeps the earlier part. The
    // barrier follows the store because the clip mask now refers to the new part.
    clip->*Part = part;
    GC_WriteBarrier(clip, part);
}

// Real and colour tracks are the two types treated as parameter tracks; for others this gives null
// and the interpolation accessors do nothing.
CSequenceParameterTrack* ParameterOf(QXObjectBase* self) {
    CSequenceBaseTrack* track = TrackOf(self);
    return track != nullptr && (track->type == TRACK_REAL || track->type == TRACK_COLOUR)
               ? static_cast<CSequenceParameterTrack*>(track)
               : nullptr;
}

void GetInterpolation(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue*) {
    CSequenceParameterTrack* track = ParameterOf(self);
    if (track != nullptr && !Sequence_RejectIndex(argc, 0)) RValue_SetReal(result, track->interpolation);
}

void SetInterpolation(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    CSequenceParameterTrack* track = ParameterOf(self);
    if (track == nullptr || argc < 1 || Sequence_RejectIndex(argc, 1)) return;
    const int32_t mode = RValue_ToInt32(&args[0]);
    // Only 0 and 1 are stored. Other values keep the old mode and are reported on the console,
    // without the script error that the other setters here raise.
    if (mode == 0 || mode == 1) {
        track->interpolation = mode;
        return;
    }
    // Prints the value through Sequence_SetterReal rather than the converted integer that was
    // tested.
    DebugConsole().Output("Trying to set interpolation property of track to out-of-bounds value %f\n",
                          Sequence_SetterReal(&args[0]));
}

// Rows hold a name, a getter and a setter, with null where there is no setter. The type has none,
// and ClipOf and ParameterOf rely on it to choose their casts.
constexpr PrototypeAccessorRow kTrackRows[] = {
    {"type", GetType, nullptr},
    {"name", GetName, SetName},
    {"subType", GetSubType, nullptr},
    {"traits", GetTraits, SetTraits},
    {"tracks", GetTracks, SetTracks},
    {"visible", GetTagState<TAG_INVISIBLE>, SetTagState<TAG_INVISIBLE>},
    {"enabled", GetTagState<TAG_DISABLE>, SetTagState<TAG_DISABLE>},
    {"linked", GetLinked, nullptr},
    {"linkedTrack", GetLinkedTrack, nullptr},
    {"keyframes", GetKeyframes, SetKeyframes},
};
constexpr PrototypeAccessorRow kClipMaskExtra[] = {
    {"mask", GetPart<&CSequenceClipMaskTrack::maskTrack>,
     SetPart<&CSequenceClipMaskTrack::maskTrack, TRACK_CLIPMASK_MASK>},
    {"subject", GetPart<&CSequenceClipMaskTrack::subjectTrack>,
     SetPart<&CSequenceClipMaskTrack::subjectTrack, TRACK_CLIPMASK_SUBJECT>},
};
constexpr PrototypeAccessorRow kParameterExtra[] = {{"interpolation", GetInterpolation, SetInterpolation}};

// The track rows followed by a class's own.
template <size_t N>
constexpr std::array<PrototypeAccessorRow, std::size(kTrackRows) + N>
WithTrackRows(const PrototypeAccessorRow (&extra)[N]) {
    // The shared rows come first and the class's own follow. With 10 track rows, the clip mask
    // table has 12 entries, mask at index 10 and subject at 11, and the parameter table has 11.
    std::array<PrototypeAccessorRow, std::size(kTrackRows) + N> rows{};
    for (size_t i = 0; i < std::size(kTrackRows); ++i)
        rows[i] = kTrackRows[i];
    for (size_t i = 0; i < N; ++i)
        rows[std::size(kTrackRows) + i] = extra[i];
    return rows;
}

// Built at compile time with static storage, so the row pointers handed to InitPrototypeAccessors
// stay valid for the life of the program.
constexpr auto kClipMaskRows = WithTrackRows(kClipMaskExtra);
constexpr auto kParameterRows = WithTrackRows(kParameterExtra);

template <typename Rows> int32_t CountOf(const Rows& rows) {
    return static_cast<int32_t>(std::size(rows));
}

} // namespace

// Chooses the script class by track type. The mask and subject parts of a clip mask, groups and
// all other types fall to the default and get the plain track rows. The type must be set before
// this call, because it picks both the prototype slot and the table.
void SequenceTrack_InitProperties(CSequenceBaseTrack* track) {
    switch (track->type) {
    case TRACK_CLIPMASK:
        track->InitPrototypeAccessors(&s_clipMaskPrototype, "SequenceClipMaskTrack",
                                      "SequenceClipMaskTrackPrototype", kClipMaskRows.data(),
                                      CountOf(kClipMaskRows));
        break;
    case TRACK_REAL:
        track->InitPrototypeAccessors(&s_realPrototype, "SequenceRealTrack", "SequenceRealTrackPrototype",
                                      kParameterRows.data(), CountOf(kParameterRows));
        break;
    case TRACK_COLOUR:
        track->InitPrototypeAccessors(&s_colourPrototype, "SequenceColourTrack", "SequenceColourPrototype",
                                      kParameterRows.data(), CountOf(kParameterRows));
        break;
    default:
        track->InitPrototypeAccessors(&s_trackPrototype, "SequenceTrack", "SequenceTrackPrototype",
                                      kTrackRows, CountOf(kTrackRows));
        break;
    }
}
