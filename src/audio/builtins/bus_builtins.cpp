// The built-ins of buses, effects and the audio system, and the deprecated music functions.
#include "audio/audio_bus.h"
#include "audio/builtins/audio_builtin_values.h"
#include "audio/builtins/audio_builtins.h"
#include "audio/effects/effect_struct.h"
#include "audio/emitter_table.h"
#include "base/console/console.h"
#include "debug/debug_overlay.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/values/code_error.h"

namespace {

void F_BusCreate(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    // If no bus could be made, a null pointer comes out as undefined.
    AudioResult_Object(result, Audio_CreateBus());
}

void F_EffectCreate(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    // Registered with -1 instead of a fixed count, so the function has to check for its first
    // argument itself, before args[0] is read.
    if (argc < 1) {
        Code_RaiseErrorText("audio_effect_create requires at least 1 argument");
        return;
    }
    const uint32_t type = Arg_GetUint32(args, 0);
    // A missing second argument and one passed as undefined both count as no parameters, and null
    // goes to Audio_CreateEffect. Arg_GetStruct is called just for a value that was given.
    QXObjectBase* parameters = AudioArg_Given(argc, args, 1) ? Arg_GetStruct(args, 1) : nullptr;
    AudioResult_Object(result, Audio_CreateEffect(static_cast<int32_t>(type), parameters));
}

void F_BusGetEmitters(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const AudioBus* bus = AudioArg_GetBus(args, 0);
    // The error has been raised by AudioArg_GetBus, so the result is left alone.
    if (bus == nullptr) return;
    // The vector is kept in a local so that its data stays valid while the array is filled; false
    // makes the elements reals.
    const std::vector<int32_t> indices = Audio_GetBusEmitters(bus);
    AudioResult_Array(result, indices.data(), indices.size(), false);
}

void F_BusClearEmitters(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (AudioBus* bus = AudioArg_GetBus(args, 0)) Audio_ClearBusEmitters(bus);
}

// Registered without the AudioOnly wrapper, so scripts get true even while -noaudio is given.
void AlwaysTrue(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_ReplaceWithBool(result, true);
}

void F_Debug(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Any number above 0 switches the panel on: 1 and 5 do, 0 and -1 switch it off.
    Audio_SetDebugOverlay(Arg_GetInt32(args, 0) > 0);
    RValue_ReplaceWithReal(result, 0.0);
}

// The multimedia command interface does not exist here: every command answers the empty text.
void F_MciCommand(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // The command text is read and dropped, so whatever Arg_GetString does with an argument of the
    // wrong kind still happens.
    Arg_GetString(args, 0);
    AudioResult_String(result, "");
}

// A deprecated music function: one line naming it; is_playing answers 0.
template <const char* Line, bool AnswersZero>
void Deprecated(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    // Printed through "%s" so that the line is never taken as a format itself.
    DebugConsole().Output("%s", Line);
    if (AnswersZero) RValue_ReplaceWithReal(result, 0.0);
}

// The lines are named arrays because a string literal can't be a template argument; an array with
// static storage can.
constexpr char kPlayMusic[] = "audio_play_music :: deprecated function\n";
constexpr char kStopMusic[] = "audio_stop_music :: deprecated function\n";
constexpr char kPauseMusic[] = "audio_pause_music :: deprecated function\n";
constexpr char kResumeMusic[] = "audio_resume_music :: deprecated function\n";
constexpr char kMusicGain[] = "audio_music_gain :: deprecated function\n";
constexpr char kMusicIsPlaying[] = "audio_music_is_playing :: deprecated function\n";

} // namespace

void Audio_SetDebugOverlay(bool on) {
    g_DebugOverlayFlags = on ? uint32_t{DEBUG_OVERLAY_AUDIO} : 0u;
}

// The two availability queries are entered unwrapped on purpose of their fixed answer; the rest go
// through AudioOnly. The deprecated functions keep argument counts although they read no
// arguments, so a script's call must still have the matching form.
void Audio_RegisterBusFunctions() {
    Function_Add("audio_bus_create", AudioOnly<F_BusCreate>, 0);
    Function_Add("audio_effect_create", AudioOnly<F_EffectCreate>, -1);
    Function_Add("audio_bus_get_emitters", AudioOnly<F_BusGetEmitters>, 1);
    Function_Add("audio_bus_clear_emitters", AudioOnly<F_BusClearEmitters>, 1);
    Function_Add("audio_system_is_available", AlwaysTrue, 0);
    Function_Add("audio_system_is_initialised", AlwaysTrue, 0);
    Function_Add("audio_play_music", AudioOnly<Deprecated<kPlayMusic, false>>, 2);
    Function_Add("audio_stop_music", AudioOnly<Deprecated<kStopMusic, false>>, 0);
    Function_Add("audio_pause_music", AudioOnly<Deprecated<kPauseMusic, false>>, 0);
    Function_Add("audio_resume_music", AudioOnly<Deprecated<kResumeMusic, false>>, 0);
    Function_Add("audio_music_gain", AudioOnly<Deprecated<kMusicGain, false>>, 2);
    Function_Add("audio_music_is_playing", AudioOnly<Deprecated<kMusicIsPlaying, true>>, 0);
}

// Kept apart from the bus functions because Audio_RegisterFunctions calls it first and the debug
// function last. It has no AudioOnly wrapper, so the command answers a string even with -noaudio.
void Audio_RegisterSystemFunctions() {
    Function_Add("MCI_command", F_MciCommand, 1);
}

void Audio_RegisterDebugFunction() {
    Function_Add("audio_debug", AudioOnly<F_Debug>, 1);
}
