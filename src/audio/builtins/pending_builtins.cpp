// The built-ins whose operations this build does not have yet: buffer sounds, play queues and
// recording. Each reads its id arguments as the full one will and answers that operation's neutral
// result: -1 where an id or a map is made, 0 for counts, positions and flags; setters change nothing.
#include "audio/builtins/audio_builtin_values.h"
#include "audio/builtins/audio_builtins.h"
#include "runtime/arg_access.h"

namespace {

void ReadIds(const RValue* args, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        Arg_GetInt32(args, i);
}

template <int32_t Ids, int32_t Answer>
void Number(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    ReadIds(args, Ids);
    RValue_ReplaceWithReal(result, Answer);
}

// Registered without arguments, but reads the queue id when one is passed.
void F_FreePlayQueue(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    ReadIds(args, 1);
    RValue_ReplaceWithReal(result, 0.0);
}

void F_StopRecording(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    ReadIds(args, 1);
    RValue_ReplaceWithReal(result, 0.0);
}

} // namespace

void Audio_RegisterPendingFunctions() {
    Function_Add("audio_create_buffer_sound", AudioOnly<Number<6, -1>>, 6);
    Function_Add("audio_free_buffer_sound", AudioOnly<Number<1, 0>>, 1);
    Function_Add("audio_create_play_queue", AudioOnly<Number<3, -1>>, 3);
    Function_Add("audio_free_play_queue", AudioOnly<F_FreePlayQueue>, 0);
    Function_Add("audio_queue_sound", AudioOnly<Number<4, 0>>, 4);
    Function_Add("audio_start_recording", AudioOnly<Number<1, -1>>, 1);
    Function_Add("audio_stop_recording", F_StopRecording, 1);
    Function_Add("audio_get_recorder_count", AudioOnly<Number<0, 0>>, 0);
    Function_Add("audio_get_recorder_info", AudioOnly<Number<1, -1>>, 1);
}
