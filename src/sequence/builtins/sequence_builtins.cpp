/*
 * Implements the script functions that read, change, create and destroy sequences, their tracks
 * and keyframes, and animation curves. A typical call presets its result, passes WrongCount, turns
 * its first argument into a native object and then writes its answer, so an early return still
 * leaves a defined value such as -1. Sequences and curves live in tables elsewhere and are reached
 * by number or by object. Only Sequence_InitFunctions is visible outside; it binds the functions
 * to their script names through kEntries. ObjectCollector does the one deep walk, through nested
 * tracks and sequences.
 */
#include "sequence/builtins/sequence_builtins.h"

#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_map_answer.h"
#include "builtins/ds/ds_tables.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/conversions/arg_settle.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "sequence/curves/anim_curve.h"
#include "sequence/objects/sequence_manager.h"
#include "sequence/objects/sequence_object.h"
#include "sequence/objects/sequence_values.h"
#include "sequence/playback/sequence_instance.h"
#include "sequence/playback/sequence_resources.h"
#include "sequence/tracks/keyframe_store.h"
#include "sequence/tracks/sequence.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace {

// Raises the message and answers true when the count is not the expected one.
bool WrongCount(int32_t argc, int32_t expected, const char* message) {
    if (argc == expected) return false;
    // The raise may come back here when script errors are muted, so true is still returned and
    // each caller must leave without touching args, which may hold fewer values than the function
    // reads.
    Code_RaiseErrorText(message);
    return true;
}

// Takes either a curve object or a curve number. An object is accepted by its kind alone, so this
// does not show that the curve table still holds it; a number finds a curve only while the table
// does. Callers must handle null for both.
CAnimCurve* CurveFromValue(const RValue* value) {
    if (RValue_GetKind(value) == RVK_OBJECT)
        return static_cast<CAnimCurve*>(Sequence_ObjectOfKind(value, OBJECT_KIND_ANIMCURVE));
    return AnimCurve_Get(Arg_GetInt32(value, 0));
}

// Turns the list into a script array held by result, in the same order. An empty list asks for an
// array of length 0, which scripts can tell apart from the -1 that the callers leave when nothing
// was found.
void SetNumbers(RValue* result, const std::vector<int32_t>& numbers) {
    RefDynamicArrayOfRValue* array = Sequence_NewArrayResult(result, static_cast<int32_t>(numbers.size()));
    // Without an array there are no items to fill, so the function stops before the loop.
    if (array == nullptr) return;
    for (size_t i = 0; i < numbers.size(); ++i)
        RValue_SetReal(&array->items[i], numbers[i]);
}

// Follows only the next links, so it lists one level of siblings in list order. Tracks nested
// below them are reached by calling sequence_track_get_tracks on each id's track.
std::vector<int32_t> TrackIds(const CSequenceBaseTrack* first) {
    std::vector<int32_t> ids;
    for (const CSequenceBaseTrack* track = first; track != nullptr; track = track->next)
        ids.push_back(track->id);
    return ids;
}

// The setters read their value before they find the sequence: converting it may run script code that
// destroys the sequence (and collects it).
void F_SequenceLength(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (WrongCount(argc, 2, "sequence_length() - wrong number of arguments")) return;
    const int32_t length = Arg_GetInt32(args, 1);
    // Lengths below 1 are stored as 0 and others as whole numbers: -5 becomes 0 and 12 becomes
    // 12.0. A first argument that names no sequence is ignored without an error.
    if (CSequence* sequence = Sequence_FromValue(&args[0]))
        sequence->length = static_cast<float>(length < 1 ? 0 : length);
}

void F_SequenceFps(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (WrongCount(argc, 2, "sequence_fps() - wrong number of arguments")) return;
    const float speed = Arg_GetFloat(args, 1);
    // Negative speeds are stored as 0. A NaN also ends as 0, because it fails the comparison with
    // 0.
    if (CSequence* sequence = Sequence_FromValue(&args[0])) sequence->playbackSpeed = speed > 0 ? speed : 0;
}

void F_SequenceLoopMode(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (WrongCount(argc, 2, "sequence_loopmode() - wrong number of arguments")) return;
    const int32_t mode = Arg_GetInt32(args, 1);
    // The mode is stored as given, with no range check here, so code that reads loopMode must cope
    // with any integer.
    if (CSequence* sequence = Sequence_FromValue(&args[0])) sequence->loopMode = mode;
}

void F_SequenceName(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (WrongCount(argc, 2, "sequence_name() - wrong number of arguments")) return;
    // Argument 1 is settled into a separate argument list before the sequence is looked up, and
    // the text is then read from settled.Args() rather than from args. The object must stay alive
    // until the name has been replaced, since it holds the list being read.
    const SettledArgs settled(argc, args, ArgShape{0, ArgBits(1)});
    // Settling can run script that fails. While an error is unwinding, the name must stay as it
    // was, so the call ends before the sequence is changed.
    if (JS_IsUnwinding()) return;
    if (CSequence* sequence = Sequence_FromValue(&args[0]))
        Sequence_ReplaceText(&sequence->name, Arg_GetString(settled.Args(), 1));
}

void F_SequenceGetLength(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (WrongCount(argc, 1, "sequence_get_length() - wrong number of arguments")) return;
    // The stored length is a float and is reported as it is. The -1 set above remains when the
    // argument is not a sequence, and the setter never stores a negative length, so it cannot have
    // come from there.
    if (const CSequence* sequence = Sequence_FromValue(&args[0])) RValue_SetReal(result, sequence->length);
}

void F_SequenceGetFps(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (WrongCount(argc, 1, "sequence_get_fps() - wrong number of arguments")) return;
    if (const CSequence* sequence = Sequence_FromValue(&args[0]))
        RValue_SetReal(result, sequence->playbackSpeed);
}

void F_SequenceGetLoopMode(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (WrongCount(argc, 1, "sequence_get_loopmode() - wrong number of arguments")) return;
    if (const CSequence* sequence = Sequence_FromValue(&args[0])) RValue_SetReal(result, sequence->loopMode);
}

void F_SequenceGetName(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (WrongCount(argc, 1, "sequence_get_name() - wrong number of arguments")) return;
    // A sequence without a name answers an empty string, while a missing sequence leaves the
    // number -1, so the two cases differ in type. The same holds for track names in
    // F_TrackGetName.
    if (const CSequence* sequence = Sequence_FromValue(&args[0]))
        RValue_SetString(result, sequence->name != nullptr ? sequence->name : "");
}

void F_SequenceGetTracks(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (WrongCount(argc, 1, "sequence_get_tracks() - wrong number of arguments")) return;
    // Only top-level tracks are listed. A sequence with no tracks gives an empty array instead of
    // -1.
    if (const CSequence* sequence = Sequence_FromValue(&args[0]))
        SetNumbers(result, TrackIds(sequence->tracks.first));
}

void F_TrackGetName(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (WrongCount(argc, 1, "sequence_track_get_name() - wrong number of arguments")) return;
    if (const CSequenceBaseTrack* track = SequenceTrack_FromValue(&args[0]))
        RValue_SetString(result, track->name != nullptr ? track->name : "");
}

void F_TrackGetType(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (WrongCount(argc, 1, "sequence_track_get_type() - wrong number of arguments")) return;
    if (const CSequenceBaseTrack* track = SequenceTrack_FromValue(&args[0]))
        RValue_SetReal(result, track->type);
}

// Answers one number for each curve slot the track owns. Curves that its keys name by table index
// are not listed here; those appear as curve_index in the keyframe map.
void F_TrackGetAnimCurves(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (WrongCount(argc, 1, "sequence_track_get_animcurves() - wrong number of arguments")) return;
    const CSequenceBaseTrack* track = SequenceTrack_FromValue(&args[0]);
    if (track == nullptr) return;
    std::vector<int32_t> indices;
    // An empty slot is reported as -1 rather than left out, so positions in the array match
    // positions in ownedCurves. Slots holding curve 4, null and curve 7 give 4, -1, 7.
    for (int32_t i = 0; i < track->ownedCurveCount; ++i)
        indices.push_back(track->ownedCurves[i] != nullptr ? track->ownedCurves[i]->index : -1);
    SetNumbers(result, indices);
}

// The preset result is 0, so an argument that is not a track looks the same as a track without
// keyframes.
void F_TrackGetNumKeyframes(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, 0);
    if (WrongCount(argc, 1, "sequence_track_get_numkeyframes() - wrong number of arguments")) return;
    if (CSequenceBaseTrack* track = SequenceTrack_FromValue(&args[0]))
        RValue_SetReal(result, track->GetKeyframeCount());
}

// The curve index a real key reports: that of the owned curve (embedded flag) or table entry it names.
int32_t ReportedCurveIndex(const CSequenceBaseTrack* track, const CRealTrackKey* key) {
    if (key->curveIndex == -1) return -1;
    if (key->embeddedFlag != 0) {
        const CAnimCurve* owned = track->FindOwnedCurve(key->curveIndex);
        return owned != nullptr ? owned->index : -1;
    }
    return AnimCurve_Exists(key->curveIndex) ? key->curveIndex : -1;
}

// A new ds map describing the keyframe: its position, length and flags, then the key's values.
int32_t KeyframeMap(const CSequenceBaseTrack* track, const Keyframe* keyframe, const CTrackKeyBase* key) {
    DsMapAnswer answer;
    const auto number = [&answer](const char* name, double value) { answer.Add(name, value); };
    // A null text is added as an empty string, so the entry is present whether or not the key has
    // text.
    const auto text = [&answer](const char* name, const char* value) {
        answer.Add(name, 0, value != nullptr ? value : "");
    };
    number("key", double(keyframe->position));
    number("length", double(keyframe->length));
    number("stretch", keyframe->stretch ? 1.0 : 0.0);
    number("disabled", keyframe->disabled ? 1.0 : 0.0);
    switch (track->type) {
    case TRACK_GRAPHIC:
        number("sprite_index", static_cast<const CGraphicTrackKey*>(key)->spriteIndex);
        break;
    case TRACK_AUDIO: {
        const auto* audio = static_cast<const CAudioTrackKey*>(key);
        number("sound_index", audio->soundIndex);
        number("emitter_index", audio->emitterIndex);
        number("mode", audio->playbackMode);
        break;
    }
    // Both the plain value and the curve index are given. A curve_index of -1 tells the script
    // that there is no usable curve to go with the value.
    case TRACK_REAL: {
        const auto* real = static_cast<const CRealTrackKey*>(key);
        number("value", real->value);
        number("curve_index", ReportedCurveIndex(track, real));
        break;
    }
    case TRACK_COLOUR:
        number("value", static_cast<const CColorTrackKey*>(key)->colour);
        break;
    case TRACK_BOOL:
        number("value", static_cast<const CBoolTrackKey*>(key)->value ? 1 : 0);
        break;
    case TRACK_STRING:
        text("value", static_cast<const CStringTrackKey*>(key)->value);
        break;
    case TRACK_SEQUENCE:
        number("sequence_index", static_cast<const CSequenceTrackKey*>(key)->sequence);
        break;
    case TRACK_INSTANCE:
        number("object_index", static_cast<const CInstanceTrackKey*>(key)->objectIndex);
        break;
    case TRACK_TEXT: {
        const auto* textKey = static_cast<const CTextTrackKey*>(key);
        text("text", textKey->text);
        number("wrap", textKey->wrap ? 1 : 0);
        // Both alignments are packed into one integer, the horizontal one in the low byte and the
        // vertical one in the byte above. An alignment of 0x0201 gives alignmentV 2 and alignmentH
        // 1; higher bits are dropped.
        number("alignmentV", (textKey->alignment >> 8) & 0xFF);
        number("alignmentH", textKey->alignment & 0xFF);
        number("font_index", textKey->fontIndex);
        break;
    }
    case TRACK_PARTICLE:
        number("particle_index", static_cast<const CParticleTrackKey*>(key)->particleSystemIndex);
        break;
    // Types without a case give a map with only the four common entries. F_TrackGetKeyframe
    // filters the track types before calling, so a type added here must also be admitted there.
    default:
        break;
    }
    return answer.Take();
}

// Sprite-frames tracks (13) and tracks without keys are not reported; nor is a keyframe without keys.
void F_TrackGetKeyframe(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (WrongCount(argc, 2, "sequence_track_get_keyframe() - wrong number of arguments")) return;
    CSequenceBaseTrack* track = SequenceTrack_FromValue(&args[0]);
    const int32_t index = Arg_GetInt32(args, 1);
    if (track == nullptr || index < 0) return;
    // These are the types that KeyframeMap has cases for. The test on the index follows it and
    // must come before the store is indexed.
    const bool reported = (track->type >= TRACK_GRAPHIC && track->type <= TRACK_SEQUENCE) ||
                          track->type == TRACK_INSTANCE || track->type == TRACK_TEXT ||
                          track->type == TRACK_PARTICLE;
    if (!reported || index >= track->GetKeyframeCount()) return;
    const Keyframe* keyframe = track->GetKeyframeStoreLinked()->keys[index];
    const CTrackKeyBase* key = keyframe != nullptr ? keyframe->FirstKey() : nullptr;
    // Scripts can put a key of another class in a keyframe. Without this comparison KeyframeMap
    // would cast such a key to the wrong type and read fields it does not have.
    if (key == nullptr || key->keyType != track->type) return;
    RValue_SetReal(result, KeyframeMap(track, keyframe, key));
}

// The children are listed one level deep. An argument that is not a track leaves the number 0, not
// an empty array, so a script has to check the type before it reads the answer as an array.
void F_TrackGetTracks(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, 0);
    if (WrongCount(argc, 1, "sequence_track_get_tracks() - wrong number of arguments")) return;
    if (const CSequenceBaseTrack* track = SequenceTrack_FromValue(&args[0]))
        SetNumbers(result, TrackIds(track->subTracks.first));
}

// Turns a curve number into its object; an object argument comes back as the same curve. Unlike
// the track getters, an invalid curve raises an error here.
void F_AnimCurveGet(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (WrongCount(argc, 1, "animcurve_get() - requires a curve ID")) return;
    CAnimCurve* curve = CurveFromValue(&args[0]);
    if (curve == nullptr) {
        Code_RaiseError("animcurve_get() - specified curve not valid");
        return;
    }
    Sequence_SetObjectResult(result, curve);
}

// The second argument selects the channel by name when it is a string and by position otherwise.
// The two ways fail differently: an unknown name quietly leaves -1, whereas a bad position raises
// an error.
void F_AnimCurveGetChannel(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (WrongCount(argc, 2, "animcurve_get_channel() - wrong number of arguments")) return;
    CAnimCurve* curve = CurveFromValue(&args[0]);
    if (curve == nullptr) {
        // Only an object that is not a curve raises an error. A number that names no curve just
        // leaves -1, so scripts can probe numbers through this function.
        if (RValue_GetKind(&args[0]) == RVK_OBJECT)
            Code_RaiseError(
                "animcurve_get_channel() - invalid object specified as curve object (either null or "
                "wrong type)");
        return;
    }
    if (RValue_GetKind(&args[1]) == RVK_STRING) {
        const char* name = RValue_StringOrEmpty(&args[1]);
        // Empty slots and unnamed channels are passed over, names are compared with regard to
        // case, and the first match wins when two channels share a name.
        for (int32_t i = 0; i < curve->channelCount; ++i) {
            CAnimCurveChannel* channel = curve->channels[i];
            if (channel != nullptr && channel->name != nullptr && std::strcmp(channel->name, name) == 0) {
                Sequence_SetObjectResult(result, channel);
                return;
            }
        }
        return;
    }
    const int32_t index = Arg_GetInt32(args, 1);
    // With 3 channels the accepted positions are 0 to 2. This must be tested before the slot
    // itself is read, and an empty slot inside the range gets its own message below.
    if (index < 0 || index >= curve->channelCount) {
        Code_RaiseError("animcurve_get_channel() - specified channel index out of range");
        return;
    }
    if (curve->channels[index] == nullptr) {
        Code_RaiseError("animcurve_get_channel() - specified channel is invalid");
        return;
    }
    Sequence_SetObjectResult(result, curve->channels[index]);
}

// Finds a channel's position by name. In contrast to animcurve_get_channel, every invalid curve
// raises an error, and so does a second argument that is not a string; an unknown name leaves -1.
void F_AnimCurveGetChannelIndex(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (WrongCount(argc, 2, "animcurve_get_channel_index() - wrong number of arguments")) return;
    const CAnimCurve* curve = CurveFromValue(&args[0]);
    if (curve == nullptr) {
        Code_RaiseError("animcurve_get_channel_index() - specified curve not valid");
        return;
    }
    if (RValue_GetKind(&args[1]) != RVK_STRING) {
        Code_RaiseError("animcurve_get_channel_index() - second argument is not a string");
        return;
    }
    const char* name = RValue_StringOrEmpty(&args[1]);
    for (int32_t i = 0; i < curve->channelCount; ++i) {
        const CAnimCurveChannel* channel = curve->channels[i];
        if (channel != nullptr && channel->name != nullptr && std::strcmp(channel->name, name) == 0) {
            // The position counts empty slots too, so it can be passed straight to
            // animcurve_get_channel for the same curve. With slots null, "x", "y", the name "y"
            // gives 2.
            RValue_SetReal(result, i);
            return;
        }
    }
}

// Takes the channel object itself, not a curve and a channel number. The position is limited to
// 0..1 inside Evaluate, which may first rebuild the channel's samples if its points have changed.
void F_AnimCurveChannelEvaluate(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, 0);
    if (WrongCount(argc, 2, "animcurvechannel_evaluate() - wrong number of arguments")) return;
    auto* channel =
        static_cast<CAnimCurveChannel*>(Sequence_ObjectOfKind(&args[0], OBJECT_KIND_ANIMCURVE_CHANNEL));
    if (channel == nullptr) {
        Code_RaiseError("animcurvechannel_evaluate() - first parameter is not valid animation curve channel");
        return;
    }
    RValue_SetReal(result, channel->Evaluate(Arg_GetFloat(args, 1)));
}

// Takes no arguments and ignores those it is given. The new sequence is handed out as an object;
// -1 remains only when the manager could not make one.
void F_SequenceCreate(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, -1);
    CSequence* sequence = CSequenceManager::NewSequence();
    if (sequence == nullptr) {
        Code_RaiseError("sequence_create() - could not create new sequence");
        return;
    }
    Sequence_SetObjectResult(result, sequence);
}

// Removes a sequence made at run time. The result stays -1 even on success, so it says nothing
// about the outcome; sequence_exists does.
void F_SequenceDestroy(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (WrongCount(argc, 1, "sequence_destroy() - requires a sequence ID or object")) return;
    CSequence* sequence = Sequence_FromValue(&args[0]);
    if (sequence == nullptr) {
        Code_RaiseError("sequence_destroy() - specified sequence not valid");
        return;
    }
    // Sequences that came with the game's data are refused. The test has to come before
    // RemoveSequence, which is called without any further check here.
    if (sequence->loadedFromFile) {
        Code_RaiseError("sequence_destroy() - can't delete a sequence created in the IDE");
        return;
    }
    CSequenceManager::RemoveSequence(sequence);
}

void F_SequenceGet(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (WrongCount(argc, 1, "sequence_get() - requires a sequence ID")) return;
    CSequence* sequence = Sequence_FromValue(&args[0]);
    if (sequence == nullptr) {
        Code_RaiseError("sequence_get() - specified sequence not valid");
        return;
    }
    Sequence_SetObjectResult(result, sequence);
}

void F_SequenceExists(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (WrongCount(argc, 1, "sequence_exists() - requires a sequence ID or struct")) return;
    // An object of the sequence kind is not enough: it must also still be in the manager, because
    // a script can hold on to an object after sequence_destroy. Anything that is not an object is
    // read as a number and looked up.
    if (RValue_GetKind(&args[0]) == RVK_OBJECT) {
        const auto* sequence =
            static_cast<const CSequence*>(Sequence_ObjectOfKind(&args[0], OBJECT_KIND_SEQUENCE));
        RValue_SetReal(result, sequence != nullptr && CSequenceManager::ContainsSequence(sequence) ? 1 : 0);
        return;
    }
    const int32_t index = Arg_GetInt32(args, 0);
    RValue_SetReal(result, Sequence_Exists(index) ? 1 : 0);
}

// AnimCurve_Create gives null when its table has no slot for the curve, which becomes a script
// error here. Otherwise the curve already has its index when the script receives it.
void F_AnimCurveCreate(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, -1);
    CAnimCurve* curve = AnimCurve_Create();
    if (curve == nullptr) {
        Code_RaiseError("animcurve_create() - could not create new curve");
        return;
    }
    Sequence_SetObjectResult(result, curve);
}

void F_AnimCurveDestroy(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (WrongCount(argc, 1, "animcurve_destroy() - requires a curve ID or object")) return;
    CAnimCurve* curve = CurveFromValue(&args[0]);
    if (curve == nullptr) {
        Code_RaiseError("animcurve_destroy() - specified curve not valid");
        return;
    }
    // The same rule as for sequences: curves loaded from the game's data stay in the table, and
    // only those made by script can be taken out. The result is -1 in both cases.
    if (curve->loadedFromFile) {
        Code_RaiseError("animcurve_destroy() - can't delete a curve created in the IDE");
        return;
    }
    AnimCurve_Remove(curve);
}

void F_AnimCurveExists(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (WrongCount(argc, 1, "animcurve_exists() - requires an animcurve ID or struct")) return;
    if (RValue_GetKind(&args[0]) == RVK_OBJECT) {
        const auto* curve =
            static_cast<const CAnimCurve*>(Sequence_ObjectOfKind(&args[0], OBJECT_KIND_ANIMCURVE));
        // The table is asked for this very curve, not just for its index, so an object kept after
        // animcurve_destroy answers 0.
        RValue_SetReal(result, curve != nullptr && AnimCurve_Contains(curve) ? 1 : 0);
        return;
    }
    RValue_SetReal(result, AnimCurve_Exists(Arg_GetInt32(args, 0)) ? 1 : 0);
}

// The channel belongs to no curve and is in no table, so result is the first thing to refer to it.
// It has to be put in a curve by the script to be used there. Points are made the same way below.
void F_AnimCurveChannelNew(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    Sequence_SetObjectResult(result, new CAnimCurveChannel());
}

void F_AnimCurvePointNew(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    Sequence_SetObjectResult(result, new CCurvePoint());
}

void F_KeyframeNew(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (WrongCount(argc, 1, "sequencekeyframe_new() - requires a type parameter")) return;
    const int32_t type = Arg_GetInt32(args, 0);
    // The type is checked before the object is made, as a constructor cannot answer null. Key_New
    // and Track_New, used by the next two functions, report an unknown type by returning null
    // instead.
    if (!Sequence_IsKeyType(type)) {
        Code_RaiseError("Unsupported keyframe type");
        return;
    }
    Sequence_SetObjectResult(result, new Keyframe(type));
}

void F_KeyframeDataNew(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (WrongCount(argc, 1, "sequencekeyframedata_new() - requires a type parameter")) return;
    CTrackKeyBase* key = Key_New(Arg_GetInt32(args, 0));
    if (key == nullptr) {
        Code_RaiseError("Unsupported keyframe type");
        return;
    }
    Sequence_SetObjectResult(result, key);
}

void F_TrackNew(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (WrongCount(argc, 1, "sequencetrack_new() - requires a type parameter")) return;
    CSequenceBaseTrack* track = Track_New(Arg_GetInt32(args, 0));
    if (track == nullptr) {
        Code_RaiseError("Unsupported track type");
        return;
    }
    Sequence_SetObjectResult(result, track);
}

// The object indices that instance tracks name, each once, in the order first met. Each track and each
// sequence nested through sequence tracks is walked once, so trees that contain themselves end. The walk
// keeps its own stack of what is left to visit, so that however deep tracks are nested it takes no native
// stack: a track's parts are visited before the tracks after it, in the order a recursive walk takes.
class ObjectCollector {
  public:
    // The starting sequence counts as visited from the outset, so a sequence track that names it
    // again does not walk it a second time.
    explicit ObjectCollector(const CSequence* top) : m_visited{top} {}

    // Runs the whole walk from the given first track until nothing is pending; the answer is then
    // in objects. A null first track ends it after one step.
    void List(const CSequenceBaseTrack* first) {
        m_pending.push_back({Step::kList, first, nullptr});
        while (!m_pending.empty()) {
            // The step is copied out before the pop, because the pushes below may move the
            // vector's storage.
            const Step step = m_pending.back();
            m_pending.pop_back();
            if (step.kind == Step::kList) {
                if (step.track == nullptr) continue;
                // The rest of the list is pushed before the track, so the track is on top and is
                // handled first, with everything it queues. For siblings A and B, where A has
                // child C, the order is A, C, B.
                m_pending.push_back({Step::kList, step.track->next, nullptr});
                m_pending.push_back({Step::kTrack, step.track, nullptr});
            } else if (step.kind == Step::kTrack) {
                // A nested sequence that was met before falls through both this and the next
                // branch: insert reports that it was already there, and nothing is queued.
                Track(step.track);
            } else if (m_visited.insert(step.sequence).second) {
                m_pending.push_back({Step::kList, step.sequence->tracks.first, nullptr});
            }
        }
    }

    std::vector<int32_t> objects;

  private:
    // What is left to visit: a list from a track on, one track, or a sequence reached through a key.
    struct Step {
        enum Kind { kList, kTrack, kNested } kind;
        const CSequenceBaseTrack* track;
        const CSequence* sequence;
    };

    // The keys of the track's own store that are of its class (scripts may put any key anywhere).
    template <typename Visit> static void EachKey(const CSequenceBaseTrack* track, Visit visit) {
        const CKeyFrameStore* store = track->store;
        for (int32_t i = 0; store != nullptr && i < store->count; ++i)
            store->keys[i]->channels->ForEach([&](KeyChannelMap::Element& entry) {
                if (entry.value != nullptr && entry.value->keyType == track->type) visit(entry.value);
            });
    }

    // Takes the track's objects and queues its parts (pushed last first, so they are visited in order).
    void Track(const CSequenceBaseTrack* track) {
        // A track can be reached from several places, for instance as a list member and as the
        // subject of a clip mask. Later arrivals stop here, before its children are queued again.
        if (!m_tracks.insert(track).second) return;
        m_pending.push_back({Step::kList, track->subTracks.first, nullptr});
        if (track->type == TRACK_INSTANCE) {
            EachKey(track, [this](const CTrackKeyBase* key) {
                const int32_t object = static_cast<const CInstanceTrackKey*>(key)->objectIndex;
                // An index of -1 stands for no object and is skipped. The set only answers whether
                // an object was seen; the vector keeps the order, so keys naming 5, 3, 5 give 5,
                // 3.
                if (object != -1 && m_objects.insert(object).second) objects.push_back(object);
            });
        } else if (track->type == TRACK_CLIPMASK) {
            const auto* clip = static_cast<const CSequenceClipMaskTrack*>(track);
            // Both were pushed after the children, so they come off first: the mask track, then
            // the subject track, then the sub-tracks.
            if (clip->subjectTrack != nullptr) m_pending.push_back({Step::kTrack, clip->subjectTrack, nullptr});
            if (clip->maskTrack != nullptr) m_pending.push_back({Step::kTrack, clip->maskTrack, nullptr});
        } else if (track->type == TRACK_SEQUENCE) {
            // A position is kept rather than an iterator, since the pushes below can reallocate
            // the vector and invalidate iterators.
            const size_t mark = m_pending.size();
            EachKey(track, [this](const CTrackKeyBase* key) {
                const CSequence* nested =
                    CSequenceManager::GetSequence(static_cast<const CSequenceTrackKey*>(key)->sequence);
                if (nested != nullptr) m_pending.push_back({Step::kNested, nullptr, nested});
            });
            // Only the sequences queued for this track are turned round. Keys naming S1 and S2
            // were pushed in that order, and after the reversal S1 is on top and walked first. The
            // children queued earlier lie below mark and keep their place.
            std::reverse(m_pending.begin() + static_cast<std::ptrdiff_t>(mark), m_pending.end());
        }
    }

    std::vector<Step> m_pending;
    std::unordered_set<const CSequence*> m_visited;
    std::unordered_set<const CSequenceBaseTrack*> m_tracks;
    std::unordered_set<int32_t> m_objects;
};

void F_SequenceGetObjects(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (WrongCount(argc, 1, "sequence_get_objects() - wrong number of arguments")) return;
    const CSequence* sequence = Sequence_FromValue(&args[0]);
    if (sequence == nullptr) return;
    ObjectCollector collector(sequence);
    collector.List(sequence->tracks.first);
    SetNumbers(result, collector.objects);
}

void F_InstanceOverrideObject(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (WrongCount(argc, 3, "sequence_instance_override_object() - wrong number of arguments")) return;
    auto* instance =
        static_cast<CSequenceInstance*>(Sequence_ObjectOfKind(&args[0], OBJECT_KIND_SEQUENCE_INSTANCE));
    if (instance == nullptr) {
        Code_RaiseError("sequence_instance_override_object() - specified sequence instance is not valid");
        return;
    }
    // The numbers first: converting them may run script code that destroys the sequence.
    const int32_t objectIndex = Arg_GetInt32(args, 1);
    const int32_t replacement = Arg_GetInt32(args, 2);
    CSequence* sequence = CSequenceManager::GetSequence(instance->sequenceIndex);
    if (sequence == nullptr) return;
    // This must be a named variable: it then lives until the function returns and covers the whole
    // of Sequence_SetUpInstances, where an unnamed temporary would end at the semicolon.
    const SequenceEvalScope onStack(sequence);
    Sequence_SetUpInstances(instance, sequence->tracks.first, objectIndex, replacement, -1);
}

// One row of the binding table. The argument count is used only when a name is added; it does not
// replace the WrongCount test in the function, which is also needed for names that were registered
// before.
struct Entry {
    const char* name;
    BuiltinFunctionPtr function;
    int32_t argumentCount;
};

constexpr Entry kEntries[] = {
    {"sequence_length", F_SequenceLength, 2},
    {"sequence_fps", F_SequenceFps, 2},
    {"sequence_loopmode", F_SequenceLoopMode, 2},
    {"sequence_name", F_SequenceName, 2},
    {"sequence_get_length", F_SequenceGetLength, 1},
    {"sequence_get_fps", F_SequenceGetFps, 1},
    {"sequence_get_loopmode", F_SequenceGetLoopMode, 1},
    {"sequence_get_name", F_SequenceGetName, 1},
    {"sequence_get_tracks", F_SequenceGetTracks, 1},
    {"sequence_track_get_name", F_TrackGetName, 1},
    {"sequence_track_get_type", F_TrackGetType, 1},
    {"sequence_track_get_animcurves", F_TrackGetAnimCurves, 1},
    {"sequence_track_get_numkeyframes", F_TrackGetNumKeyframes, 1},
    {"sequence_track_get_keyframe", F_TrackGetKeyframe, 2},
    {"sequence_track_get_tracks", F_TrackGetTracks, 1},
    {"animcurve_get", F_AnimCurveGet, 1},
    {"animcurve_get_channel", F_AnimCurveGetChannel, 2},
    {"animcurve_get_channel_index", F_AnimCurveGetChannelIndex, 2},
    {"animcurve_channel_evaluate", F_AnimCurveChannelEvaluate, 2},
    {"sequence_create", F_SequenceCreate, 0},
    {"sequence_destroy", F_SequenceDestroy, 1},
    {"sequence_get", F_SequenceGet, 1},
    {"sequence_exists", F_SequenceExists, 1},
    {"animcurve_create", F_AnimCurveCreate, 0},
    {"animcurve_destroy", F_AnimCurveDestroy, 1},
    {"animcurve_exists", F_AnimCurveExists, 1},
    {"animcurve_channel_new", F_AnimCurveChannelNew, 0},
    {"animcurve_point_new", F_AnimCurvePointNew, 0},
    {"sequence_keyframe_new", F_KeyframeNew, 1},
    {"sequence_keyframedata_new", F_KeyframeDataNew, 1},
    {"sequence_track_new", F_TrackNew, 1},
    {"sequence_get_objects", F_SequenceGetObjects, 1},
    {"sequence_instance_override_object", F_InstanceOverrideObject, 3},
};

} // namespace

// Goes through the table once. A name that is already registered keeps its registration and gets
// the new body, without its argument count being passed; a name not found is added in full.
void Sequence_InitFunctions() {
    for (const Entry& entry : kEntries) {
        if (Function_FindBuiltin(entry.name) >= 0)
            Function_Replace(entry.name, entry.function);
        else
            Function_Add(entry.name, entry.function, entry.argumentCount);
    }
}
