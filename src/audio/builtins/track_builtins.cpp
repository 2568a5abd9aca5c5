// The built-ins of track positions, looping and loop points.
#include "audio/builtins/audio_builtin_values.h"
#include "audio/builtins/audio_builtins.h"
#include "audio/sound/sound_loops.h"
#include "audio/sound/sound_position.h"
#include "runtime/conversions/arg_access.h"

namespace {

// (id, seconds) into a setter.
template <void (*Setter)(int32_t, double)>
void SetSeconds(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // The id is converted before the seconds, and both are done before Setter runs, so script code
    // run by a conversion cannot interrupt the change itself.
    const int32_t id = Arg_GetInt32(args, 0);
    Setter(id, Arg_GetReal(args, 1));
}

// (id) -> seconds.
template <double (*Getter)(int32_t)>
void GetSeconds(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // The getter's double is passed on in seconds, with no rounding or range check here.
    RValue_ReplaceWithReal(result, Getter(Arg_GetInt32(args, 0)));
}

void F_Loop(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t id = Arg_GetInt32(args, 0);
    // Needs its own function because the second argument is a bool, while SetSeconds takes only
    // setters with a double.
    Audio_SetLoop(id, Arg_GetBool(args, 1));
}

void F_GetLoop(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Writes a script boolean, whereas tests such as audio_is_playing write the number 1 or 0.
    RValue_ReplaceWithBool(result, Audio_GetLoop(Arg_GetInt32(args, 0)));
}

} // namespace

void Audio_RegisterTrackFunctions() {
    // Position, loop start and loop end share one setter and one getter signature, so each pair
    // differs only in its template argument.
    Function_Add("audio_sound_set_track_position", AudioOnly<SetSeconds<Audio_SetTrackPosition>>, 2);
    Function_Add("audio_sound_get_track_position", AudioOnly<GetSeconds<Audio_GetTrackPosition>>, 1);
    Function_Add("audio_sound_loop", AudioOnly<F_Loop>, 2);
    Function_Add("audio_sound_get_loop", AudioOnly<F_GetLoop>, 1);
    Function_Add("audio_sound_loop_start", AudioOnly<SetSeconds<Audio_SetLoopStart>>, 2);
    Function_Add("audio_sound_get_loop_start", AudioOnly<GetSeconds<Audio_GetLoopStart>>, 1);
    Function_Add("audio_sound_loop_end", AudioOnly<SetSeconds<Audio_SetLoopEnd>>, 2);
    Function_Add("audio_sound_get_loop_end", AudioOnly<GetSeconds<Audio_GetLoopEnd>>, 1);
}
