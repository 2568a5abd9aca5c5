// The play built-ins and the built-ins of sound and voice state.
#include "audio/builtins/audio_builtin_values.h"
#include "audio/builtins/audio_builtins.h"
#include "audio/sound/audio_group_queries.h"
#include "audio/sound/sound_params.h"
#include "audio/sound/sound_table.h"
#include "audio/voice/audio_play_params.h"
#include "audio/voice/falloff_model.h"
#include "audio/voice/noise.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/values/code_error.h"

#include <optional>

namespace {

// The optional trailing arguments of a play: gain, offset, pitch (reals) and listener mask (uint32),
// each one that is missing or undefined keeping the play's default.
struct OptionalPlayArgs {
    // An empty optional means "not given", which no float could express: a gain of 0 that the
    // script passes is a real value and must not fall back to the default.
    std::optional<float> gain, offset, pitch;
    std::optional<int32_t> listenerMask;
};

// Read from first on, before the play finds its sound and emitter: a conversion may run script code
// that frees either.
OptionalPlayArgs ReadOptional(int32_t argc, const RValue* args, int32_t first) {
    OptionalPlayArgs optional;
    // Each slot is tested by itself, so an undefined gain does not stop a later pitch from being
    // read. With first = 3, gain is argument 3, offset 4, pitch 5 and the mask 6.
    if (AudioArg_Given(argc, args, first)) optional.gain = Double_ToFloat(Arg_GetReal(args, first));
    if (AudioArg_Given(argc, args, first + 1)) optional.offset = Double_ToFloat(Arg_GetReal(args, first + 1));
    if (AudioArg_Given(argc, args, first + 2)) optional.pitch = Double_ToFloat(Arg_GetReal(args, first + 2));
    // Read as unsigned so that a mask with its top bit set fits: 2147483648 (0x80000000) is beyond
    // int32_t, and the cast keeps its bits as -2147483648.
    if (AudioArg_Given(argc, args, first + 3))
        optional.listenerMask = static_cast<int32_t>(Arg_GetUint32(args, first + 3));
    return optional;
}

void Apply(AudioPlayParams& params, const OptionalPlayArgs& optional) {
    // The fallback is the value params already holds, so one of the Init calls must have filled it
    // before this runs. Nothing here reads script values, so no conversion can come between Init
    // and the play.
    params.gain = optional.gain.value_or(params.gain);
    params.offset = optional.offset.value_or(params.offset);
    params.pitch = optional.pitch.value_or(params.pitch);
    params.listenerMask = optional.listenerMask.value_or(params.listenerMask);
}

void Play(RValue* result, const AudioPlayParams& params) {
    // The number that Audio_PlaySound returns becomes the script's result unchanged; the four play
    // built-ins all end here.
    RValue_ReplaceWithReal(result, Audio_PlaySound(params));
}

void F_PlaySound(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    // Registered with -1 as its argument count, so the function checks argc itself before it
    // touches args. On too few arguments it raises the error and returns without playing or
    // writing a result.
    if (argc < 3) {
        Code_RaiseErrorText("audio_play_sound requires at least 3 arguments");
        return;
    }
    // The required arguments are converted from last to first, then the optional ones from first
    // to last. The order can show in a script whose conversions have side effects, so keep it when
    // editing.
    const bool loop = Arg_GetBool(args, 2);
    const double priority = Arg_GetReal(args, 1);
    const int32_t sound = Arg_GetInt32(args, 0);
    const OptionalPlayArgs optional = ReadOptional(argc, args, 3);
    AudioPlayParams params;
    // InitPlain comes before Apply, which overrides only the fields the script gave. A call with
    // three arguments therefore plays with the gain, offset, pitch and mask that InitPlain leaves.
    params.InitPlain(sound, Double_ToFloat(priority), loop);
    Apply(params, optional);
    Play(result, params);
}

void F_PlaySoundOn(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (argc < 4) {
        Code_RaiseErrorText("audio_play_sound_on requires at least 4 arguments");
        return;
    }
    // The emitter takes argument 0 and moves the sound to 1, and loop comes before priority, the
    // reverse of audio_play_sound. The optional arguments therefore start at 4 and end at 7.
    const double priority = Arg_GetReal(args, 3);
    const bool loop = Arg_GetBool(args, 2);
    const int32_t sound = Arg_GetInt32(args, 1);
    const int32_t emitter = Arg_GetInt32(args, 0);
    const OptionalPlayArgs optional = ReadOptional(argc, args, 4);
    AudioPlayParams params;
    params.InitForEmitter(emitter, sound, loop, Double_ToFloat(priority));
    Apply(params, optional);
    Play(result, params);
}

void F_PlaySoundAt(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (argc < 9) {
        Code_RaiseErrorText("audio_play_sound_at requires at least 9 arguments");
        return;
    }
    AudioPositionParams at;
    // The table order is the argument order: entry i receives argument i + 1, so argument 1 goes
    // to x, 4 to falloffReference and 6 to falloffFactor. Reordering the entries would swap values
    // without any compile error.
    float* fields[6] = {&at.x, &at.y, &at.z, &at.falloffReference, &at.falloffMaximum, &at.falloffFactor};
    for (int32_t i = 0; i < 6; ++i)
        *fields[i] = Double_ToFloat(Arg_GetReal(args, i + 1));
    // After the six position values come loop at 7 and priority at 8, and the optional arguments
    // start at 9. The sound, argument 0, is converted after all the other required ones.
    const double priority = Arg_GetReal(args, 8);
    const bool loop = Arg_GetBool(args, 7);
    const int32_t sound = Arg_GetInt32(args, 0);
    const OptionalPlayArgs optional = ReadOptional(argc, args, 9);
    AudioPlayParams params;
    params.InitAt(sound, loop, Double_ToFloat(priority), at);
    Apply(params, optional);
    Play(result, params);
}

void F_PlaySoundExt(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    // Unlike the other plays, a call without arguments or without a struct raises no error here:
    // it returns with nothing played and result as it came.
    if (argc < 1) return;
    QXObjectBase* parameters = Arg_GetStruct(args, 0);
    if (parameters == nullptr) return;
    AudioPlayParams params;
    // The struct is the sole source of the parameters, so ReadOptional and Apply have no part in
    // this play.
    params.InitFromStruct(parameters);
    Play(result, params);
}

// (id) -> nothing, through the operation.
template <void (*Operation)(int32_t)>
void ById(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // The integer need not be a sound or voice id: audio_channel_num passes a channel count
    // through here and audio_falloff_set_model a model. Result is left alone.
    Operation(Arg_GetInt32(args, 0));
}

// (id) -> number 1/0.
template <bool (*Test)(int32_t)>
void TestById(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_ReplaceWithReal(result, Test(Arg_GetInt32(args, 0)) ? 1.0 : 0.0);
}

// (id) -> number.
template <typename T, T (*Getter)(int32_t)>
void NumberById(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // T lets one template serve getters that return float, double or int32_t. Values of all three
    // convert to double exactly, so the cast loses nothing.
    RValue_ReplaceWithReal(result, static_cast<double>(Getter(Arg_GetInt32(args, 0))));
}

template <void (*Operation)()> void NoArguments(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    Operation();
}

void StopAllSoftly() {
    // Audio_StopAll takes a bool and so does not match the void (*)() that NoArguments expects;
    // this wrapper fixes the argument to false.
    Audio_StopAll(false);
}

void F_SoundIsPlayable(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_ReplaceWithReal(result, Audio_Exists(Arg_GetInt32(args, 0)) ? 1.0 : 0.0);
}

void F_SoundGain(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Locals fix the conversion order as id, gain, then argument 2, which the order of arguments
    // within one call would leave to the compiler.
    const int32_t id = Arg_GetInt32(args, 0);
    const float gain = Arg_GetFloat(args, 1);
    Audio_SetSoundGain(id, gain, Arg_GetInt32(args, 2));
}

void F_SoundPitch(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t id = Arg_GetInt32(args, 0);
    Audio_SetSoundPitch(id, Arg_GetFloat(args, 1));
}

void F_SoundSetListenerMask(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t id = Arg_GetInt32(args, 0);
    Audio_SetSoundListenerMask(id, Arg_GetInt32(args, 1));
}

void F_GetName(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    AudioResult_String(result, Audio_GetName(Arg_GetInt32(args, 0)));
}

void F_SoundGetAudioGroup(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Answers through AudioResult_Int32, so NumberById, which writes a real, would not be an equal
    // replacement.
    AudioResult_Int32(result, Audio_GetSoundGroup(Arg_GetInt32(args, 0)));
}

void F_System(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_ReplaceWithReal(result, Audio_IsAudioOn());
}

} // namespace

void Audio_RegisterPlayFunctions() {
    // The three plays given -1 accept a varying number of arguments and enforce their own minimums
    // of 3, 4 and 9.
    Function_Add("audio_play_sound", AudioOnly<F_PlaySound>, -1);
    Function_Add("audio_play_sound_on", AudioOnly<F_PlaySoundOn>, -1);
    Function_Add("audio_play_sound_at", AudioOnly<F_PlaySoundAt>, -1);
    Function_Add("audio_play_sound_ext", AudioOnly<F_PlaySoundExt>, 1);
    Function_Add("audio_stop_sound", AudioOnly<ById<Audio_StopSound>>, 1);
    Function_Add("audio_pause_sound", AudioOnly<ById<Audio_PauseSound>>, 1);
    Function_Add("audio_resume_sound", AudioOnly<ById<Audio_ResumeSound>>, 1);
    Function_Add("audio_pause_all", AudioOnly<NoArguments<Audio_PauseAll>>, 0);
    Function_Add("audio_resume_all", AudioOnly<NoArguments<Audio_ResumeAll>>, 0);
    Function_Add("audio_stop_all", AudioOnly<NoArguments<StopAllSoftly>>, 0);
    Function_Add("audio_is_playing", AudioOnly<TestById<Audio_IsPlaying>>, 1);
    Function_Add("audio_is_paused", AudioOnly<TestById<Audio_IsPaused>>, 1);
    Function_Add("audio_exists", AudioOnly<TestById<Audio_Exists>>, 1);
    // Registered without the AudioOnly wrapper, so it answers while audio is off too. The test is
    // the same Audio_Exists call that audio_exists makes behind the wrapper.
    Function_Add("audio_sound_is_playable", F_SoundIsPlayable, 1);
    Function_Add("audio_channel_num", AudioOnly<ById<Audio_SetChannelCount>>, 1);
    Function_Add("audio_falloff_set_model", AudioOnly<ById<Audio_SetFalloffModel>>, 1);
    Function_Add("audio_sound_gain", AudioOnly<F_SoundGain>, 3);
    // The type named here must be the getter's exact return type, since a function pointer
    // template argument does not convert between return types.
    Function_Add("audio_sound_get_gain", AudioOnly<NumberById<float, Audio_GetSoundGain>>, 1);
    Function_Add("audio_sound_pitch", AudioOnly<F_SoundPitch>, 2);
    Function_Add("audio_sound_get_pitch", AudioOnly<NumberById<float, Audio_GetSoundPitch>>, 1);
    Function_Add("audio_sound_length", AudioOnly<NumberById<double, Audio_GetSoundLength>>, 1);
    Function_Add("audio_sound_get_listener_mask", AudioOnly<NumberById<int32_t, Audio_GetSoundListenerMask>>,
                 1);
    Function_Add("audio_sound_set_listener_mask", AudioOnly<F_SoundSetListenerMask>, 2);
    Function_Add("audio_get_name", AudioOnly<F_GetName>, 1);
    Function_Add("audio_get_type", AudioOnly<NumberById<int32_t, Audio_GetType>>, 1);
    Function_Add("audio_sound_get_audio_group", AudioOnly<F_SoundGetAudioGroup>, 1);
    Function_Add("audio_system", AudioOnly<F_System>, 0);
}
