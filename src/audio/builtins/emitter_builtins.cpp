// The built-ins of emitters and the listener.
#include "audio/audio_bus.h"
#include "audio/audio_listener.h"
#include "audio/builtins/audio_builtin_values.h"
#include "audio/builtins/audio_builtins.h"
#include "audio/builtins/audio_maps.h"
#include "audio/emitter_table.h"
#include "runtime/conversions/arg_access.h"

namespace {

// Arguments first .. first + count - 1 as floats read as reals.
template <int Count> void Reals(const RValue* args, int32_t first, float (&out)[Count]) {
    // Count comes from the array passed in, so the array's size decides how many arguments are
    // read: first 1 with float[3] reads args 1, 2 and 3. There is no check against argc; the
    // registered argument count has to cover them.
    for (int32_t i = 0; i < Count; ++i)
        out[i] = Double_ToFloat(Arg_GetReal(args, first + i));
}

void F_EmitterCreate(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    // The index goes out as an int32 value, not as a real like most numbers answered here.
    AudioResult_Int32(result, Audio_CreateEmitter());
}

void F_EmitterFree(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Audio_EmitterFree(Arg_GetInt32(args, 0));
}

void F_EmitterExists(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_ReplaceWithBool(result, Audio_EmitterExists(Arg_GetInt32(args, 0)));
}

// (emitter, three reals) into a setter.
template <void (*Setter)(int32_t, float, float, float)>
void EmitterTriple(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // The index is converted before the reals, so the arguments are read in the order the script
    // wrote them. The setter is a template argument, which gives each registration a plain
    // function of the built-in signature without a lookup at run time.
    const int32_t index = Arg_GetInt32(args, 0);
    float values[3];
    Reals(args, 1, values);
    Setter(index, values[0], values[1], values[2]);
}

// (emitter) -> component of a vector getter.
template <void (*Getter)(int32_t, float[3]), int Component>
void EmitterComponent(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // The array starts unset, so a getter used here has to write all three components for whatever
    // index the script passes.
    float values[3];
    Getter(Arg_GetInt32(args, 0), values);
    // The float is widened to a double, so a stored 0.1 reads back as about 0.10000000149 and a
    // script should not compare it with 0.1 exactly.
    RValue_ReplaceWithReal(result, values[Component]);
}

// (emitter, real) into a setter.
template <void (*Setter)(int32_t, float)>
void EmitterReal(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Read into a local first, because the order in which a call's arguments are evaluated is
    // unspecified.
    const int32_t index = Arg_GetInt32(args, 0);
    Setter(index, Double_ToFloat(Arg_GetReal(args, 1)));
}

// (index) -> number.
template <typename T, T (*Getter)(int32_t)>
void NumberAt(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // T must be the getter's exact return type, as the getter is matched as a template argument.
    // Both types used, float and int32_t, fit a double without loss.
    RValue_ReplaceWithReal(result, static_cast<double>(Getter(Arg_GetInt32(args, 0))));
}

void F_EmitterGetListenerMask(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Answers an int32 value, while the mask of F_GetListenerMask goes out as a real.
    AudioResult_Int32(result, Audio_GetEmitterListenerMask(Arg_GetInt32(args, 0)));
}

void F_EmitterSetListenerMask(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0);
    Audio_SetEmitterListenerMask(index, Arg_GetInt32(args, 1));
}

void F_EmitterBus(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0);
    // Any value that is not a bus raises the error and gives null, so the setter is not called and
    // the emitter's bus is not touched.
    if (AudioBus* bus = AudioArg_GetBus(args, 1)) Audio_SetEmitterBus(index, bus);
}

void F_EmitterGetBus(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // A null bus reaches the script as undefined.
    AudioResult_Object(result, Audio_GetEmitterBus(Arg_GetInt32(args, 0)));
}

// Listener 0, or the listener of argument 0, then three reals.
template <void (*Setter)(int32_t, float, float, float), bool Indexed>
void ListenerTriple(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Indexed moves the reals by one place. Without it the listener is 0 and the reals are args 0
    // to 2; with it args 0 is the listener and the reals are args 1 to 3. This is why the two
    // forms are registered with 3 and 4 arguments.
    const int32_t index = Indexed ? Arg_GetInt32(args, 0) : 0;
    float values[3];
    Reals(args, Indexed ? 1 : 0, values);
    Setter(index, values[0], values[1], values[2]);
}

template <bool Indexed>
void ListenerOrientation(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t index = Indexed ? Arg_GetInt32(args, 0) : 0;
    // Six reals in one array, passed on in the script's order: args 0 to 5, or 1 to 6 after a
    // listener index, hence the counts 6 and 7.
    float v[6];
    Reals(args, Indexed ? 1 : 0, v);
    Audio_SetListenerOrientation(index, v[0], v[1], v[2], v[3], v[4], v[5]);
}

void F_GetListenerCount(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_ReplaceWithReal(result, Audio_GetListenerCount());
}

// Registered without arguments, but reads the listener index when one is passed.
void F_GetListenerInfo(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    // Without an argument there is no index to read, and the result stays as it came in.
    if (argc < 1) return;
    // The number is the id of a new ds map, or -1 for an index other than 0.
    RValue_ReplaceWithReal(result, Audio_GetListenerInfo(Arg_GetInt32(args, 0)));
}

void F_GetListenerMask(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_ReplaceWithReal(result, Audio_GetListenerMask());
}

void F_SetListenerMask(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Audio_SetListenerMask(Arg_GetInt32(args, 0));
}

void F_MasterGain(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Takes no index from the script and sets the gain of listener 0; F_SetMasterGain is the form
    // that names the listener first.
    Audio_SetMasterGain(0, Double_ToFloat(Arg_GetReal(args, 0)));
}

void F_SetMasterGain(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0);
    Audio_SetMasterGain(index, Double_ToFloat(Arg_GetReal(args, 1)));
}

} // namespace

// The last number is the argument count, and it must follow the highest argument a function reads,
// since F_GetListenerInfo alone looks at argc. A new vector setter or getter with a matching
// signature needs just a line here, with the template instantiated for it.
void Audio_RegisterEmitterFunctions() {
    Function_Add("audio_emitter_create", AudioOnly<F_EmitterCreate>, 0);
    Function_Add("audio_emitter_free", AudioOnly<F_EmitterFree>, 1);
    Function_Add("audio_emitter_exists", AudioOnly<F_EmitterExists>, 1);
    Function_Add("audio_emitter_position", AudioOnly<EmitterTriple<Audio_SetEmitterPosition>>, 4);
    // The x, y and z getters share one template and differ in the component picked; each call
    // fetches the whole vector again.
    Function_Add("audio_emitter_get_x", AudioOnly<EmitterComponent<Audio_GetEmitterPosition, 0>>, 1);
    Function_Add("audio_emitter_get_y", AudioOnly<EmitterComponent<Audio_GetEmitterPosition, 1>>, 1);
    Function_Add("audio_emitter_get_z", AudioOnly<EmitterComponent<Audio_GetEmitterPosition, 2>>, 1);
    Function_Add("audio_emitter_velocity", AudioOnly<EmitterTriple<Audio_SetEmitterVelocity>>, 4);
    Function_Add("audio_emitter_get_vx", AudioOnly<EmitterComponent<Audio_GetEmitterVelocity, 0>>, 1);
    Function_Add("audio_emitter_get_vy", AudioOnly<EmitterComponent<Audio_GetEmitterVelocity, 1>>, 1);
    Function_Add("audio_emitter_get_vz", AudioOnly<EmitterComponent<Audio_GetEmitterVelocity, 2>>, 1);
    Function_Add("audio_emitter_falloff", AudioOnly<EmitterTriple<Audio_SetEmitterFalloff>>, 4);
    Function_Add("audio_emitter_gain", AudioOnly<EmitterReal<Audio_SetEmitterGain>>, 2);
    Function_Add("audio_emitter_get_gain", AudioOnly<NumberAt<float, Audio_GetEmitterGain>>, 1);
    Function_Add("audio_emitter_pitch", AudioOnly<EmitterReal<Audio_SetEmitterPitch>>, 2);
    Function_Add("audio_emitter_get_pitch", AudioOnly<NumberAt<float, Audio_GetEmitterPitch>>, 1);
    Function_Add("audio_emitter_get_listener_mask", AudioOnly<F_EmitterGetListenerMask>, 1);
    Function_Add("audio_emitter_set_listener_mask", AudioOnly<F_EmitterSetListenerMask>, 2);
    Function_Add("audio_emitter_bus", AudioOnly<F_EmitterBus>, 2);
    Function_Add("audio_emitter_get_bus", AudioOnly<F_EmitterGetBus>, 1);
    // The names without "set" work on listener 0, and those with it take the listener index first;
    // both reach the same setters.
    Function_Add("audio_listener_position", AudioOnly<ListenerTriple<Audio_SetListenerPosition, false>>, 3);
    Function_Add("audio_listener_velocity", AudioOnly<ListenerTriple<Audio_SetListenerVelocity, false>>, 3);
    Function_Add("audio_listener_orientation", AudioOnly<ListenerOrientation<false>>, 6);
    Function_Add("audio_listener_set_position", AudioOnly<ListenerTriple<Audio_SetListenerPosition, true>>,
                 4);
    Function_Add("audio_listener_set_velocity", AudioOnly<ListenerTriple<Audio_SetListenerVelocity, true>>,
                 4);
    Function_Add("audio_listener_set_orientation", AudioOnly<ListenerOrientation<true>>, 7);
    // The ds map id, or -1, passes through NumberAt like any other int32 answer and reaches the
    // script as a real.
    Function_Add("audio_listener_get_data", AudioOnly<NumberAt<int32_t, Audio_GetListenerData>>, 1);
    Function_Add("audio_get_listener_count", AudioOnly<F_GetListenerCount>, 0);
    Function_Add("audio_get_listener_info", AudioOnly<F_GetListenerInfo>, 0);
    Function_Add("audio_get_listener_mask", AudioOnly<F_GetListenerMask>, 0);
    Function_Add("audio_set_listener_mask", AudioOnly<F_SetListenerMask>, 1);
    Function_Add("audio_master_gain", AudioOnly<F_MasterGain>, 1);
    Function_Add("audio_set_master_gain", AudioOnly<F_SetMasterGain>, 2);
    Function_Add("audio_get_master_gain", AudioOnly<NumberAt<float, Audio_GetMasterGain>>, 1);
}
