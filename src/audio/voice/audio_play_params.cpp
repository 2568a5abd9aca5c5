/*
 * Turns the arguments of a play, or the members of a script struct, into one AudioPlayParams and
 * then decides whether that play may go ahead. Filling resolves the sound and emitter ids to
 * pointers and refuses nothing: an id that finds no entry is kept beside its null pointer, so that
 * IsInvalid can later name it on the console. The struct path reads its members through the script
 * get hook and writes only over defaults set beforehand.
 */
#include "audio/voice/audio_play_params.h"

#include "audio/audio_system.h"
#include "audio/emitter_table.h"
#include "audio/sound/audio_groups.h"
#include "audio/sound/sound_table.h"
#include "base/console/console.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/semantics/script_property.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/rvalue.h"

#include <cmath>

namespace {

// A member that holds a number, an int32 or a bool; false (the default kept) for anything else.
bool ReadMember(QXObjectBase* object, const char* name, RValue* out) {
    // Unset first, so that a member the hook leaves unwritten is not taken for a number.
    RValue_SetUnset(out);
    Script_CallGetHook(object, out, name);
    const uint32_t kind = RValue_GetKind(out);
    const bool usable = kind == RVK_NUMBER || kind == RVK_INT32 || kind == RVK_BOOL;
    // A string or object result is let go here, because callers look at the value only after true.
    if (!usable) RValue_FreeAndSetUndefined(out);
    return usable;
}

// Only an int32 lies in v32; numbers and bools are both read from val.
double AsReal(const RValue& value) {
    return RValue_GetKind(&value) == RVK_INT32 ? static_cast<double>(value.v32) : value.val;
}

// Truncated toward zero; NaN and values beyond 64 bits give 0, the low 32 bits are kept.
int32_t AsInt(const RValue& value) {
    if (RValue_GetKind(&value) == RVK_INT32) return value.v32;
    const double number = std::trunc(value.val);
    // Written as a negated comparison so that NaN, which fails every comparison, also gives 0. The
    // bound lies just under 2^63, which keeps the int64 cast defined.
    if (!(std::fabs(number) < 9.2e18)) return 0;
    // Wraps instead of clamping: 4294967297.0 gives 1 and 3000000000.0 gives -1294967296.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(number)));
}

void ReadFloat(QXObjectBase* object, const char* name, float* target) {
    RValue value;
    if (ReadMember(object, name, &value)) *target = Double_ToFloat(AsReal(value));
}

void ReadInt(QXObjectBase* object, const char* name, int32_t* target) {
    RValue value;
    if (ReadMember(object, name, &value)) *target = AsInt(value);
}

} // namespace

void AudioPlayParams::InitCommon(int32_t id, int32_t emitterAt, float playPriority, bool looping) {
    soundId = id;
    sound = Audio_GetSound(id);
    emitterIndex = emitterAt;
    emitter = g_Emitters.Get(emitterAt);
    priority = playPriority;
    loop = looping;
    gain = 1.0f;
    offset = -1.0f;
    pitch = 1.0f;
    // Needs the emitter resolved above; a play without one passes -1 and gets mask 1.
    listenerMask = emitter != nullptr ? emitter->listenerMask : 1;
}

void AudioPlayParams::InitPlain(int32_t id, float playPriority, bool looping) {
    kind = AUDIO_PLAY_PLAIN;
    position = AudioPositionParams();
    InitCommon(id, -1, playPriority, looping);
}

void AudioPlayParams::InitAt(int32_t id, bool looping, float playPriority, const AudioPositionParams& at) {
    kind = AUDIO_PLAY_AT;
    position = at;
    InitCommon(id, -1, playPriority, looping);
}

void AudioPlayParams::InitForEmitter(int32_t emitterAt, int32_t id, bool looping, float playPriority) {
    kind = AUDIO_PLAY_ON_EMITTER;
    position = AudioPositionParams();
    InitCommon(id, emitterAt, playPriority, looping);
}

void AudioPlayParams::InitFromStruct(QXObjectBase* parameters) {
    *this = AudioPlayParams();
    if (parameters != nullptr) ReadInt(parameters, "sound", &soundId);
    sound = Audio_GetSound(soundId);
    if (parameters == nullptr) return;
    ReadInt(parameters, "emitter", &emitterIndex);
    // An emitter wins over a position, which is then not even read. An index outside the table
    // still makes this an emitter play, so IsInvalid reports it instead of the sound playing
    // plainly.
    if (emitterIndex != -1) {
        kind = AUDIO_PLAY_ON_EMITTER;
        emitter = g_Emitters.Get(emitterIndex);
    } else {
        RValue place;
        RValue_SetUnset(&place);
        Script_CallGetHook(parameters, &place, "position");
        if (RValue_GetKind(&place) == RVK_OBJECT && place.obj != nullptr) {
            kind = AUDIO_PLAY_AT;
            ReadFloat(place.obj, "x", &position.x);
            ReadFloat(place.obj, "y", &position.y);
            ReadFloat(place.obj, "z", &position.z);
            ReadFloat(place.obj, "falloff_ref", &position.falloffReference);
            ReadFloat(place.obj, "falloff_max", &position.falloffMaximum);
            ReadFloat(place.obj, "falloff_factor", &position.falloffFactor);
        }
        // Released only after the last read, since place holds the object whose members are read.
        RValue_Free(&place);
    }
    ReadFloat(parameters, "priority", &priority);
    RValue flag;
    // Tested against zero without AsInt, which would truncate 0.5 to 0; here 0.5 means looping.
    if (ReadMember(parameters, "loop", &flag))
        loop = RValue_GetKind(&flag) == RVK_INT32 ? flag.v32 != 0 : flag.val != 0.0;
    ReadFloat(parameters, "gain", &gain);
    ReadFloat(parameters, "offset", &offset);
    ReadFloat(parameters, "pitch", &pitch);
    ReadInt(parameters, "listener_mask", &listenerMask);
}

bool AudioPlayParams::IsInvalid() const {
    if (Audio_NoAudio() || Audio_IsAudioOn() == 0) return true;
    if (sound == nullptr) {
        DebugConsole().Output("Error: No sound found for asset index %d\n", soundId);
        return true;
    }
    // Follows the null test because the group is read from the sound record.
    if (!g_AudioGroupTable.IsLoaded(sound->group)) {
        DebugConsole().Output("Error: Audio group for %s (%d) is not loaded\n", Audio_GetName(soundId),
                              sound->group);
        return true;
    }
    if (kind == AUDIO_PLAY_ON_EMITTER && emitter == nullptr) {
        DebugConsole().Output("Error: No emitter found for index %d\n", emitterIndex);
        return true;
    }
    if (kind == AUDIO_PLAY_ON_EMITTER && !emitter->active) {
        DebugConsole().Output("Error: Emitter %d is inactive\n", emitterIndex);
        return true;
    }
    return false;
}
