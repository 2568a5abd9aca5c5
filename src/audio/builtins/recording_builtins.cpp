// The recording built-ins.
#include "audio/builtins/audio_builtin_values.h"
#include "audio/builtins/audio_builtins.h"
#include "audio/builtins/audio_maps.h"
#include "audio/recording/recording.h"
#include "runtime/conversions/arg_access.h"

namespace {

void F_StartRecording(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Whatever Audio_StartRecording returns, failure values included, reaches the script as a
    // number; no check is made here.
    RValue_ReplaceWithReal(result, Audio_StartRecording(Arg_GetInt32(args, 0)));
}

void F_StopRecording(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_ReplaceWithReal(result, Audio_StopRecording(Arg_GetInt32(args, 0)));
}

void F_GetRecorderCount(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    // Reads no arguments, in line with the count of 0 it is registered with.
    RValue_ReplaceWithReal(result, Audio_GetRecorderCount());
}

void F_GetRecorderInfo(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_ReplaceWithReal(result, Audio_GetRecorderInfo(Arg_GetInt32(args, 0)));
}

} // namespace

void Audio_RegisterRecordingFunctions() {
    // Audio_RegisterPendingFunctions registers the same four names with the same argument counts,
    // but its handlers answer fixed numbers, such as -1 for a start, without calling the recording
    // functions.
    Function_Add("audio_start_recording", AudioOnly<F_StartRecording>, 1);
    // Runs while audio is off too.
    Function_Add("audio_stop_recording", F_StopRecording, 1);
    Function_Add("audio_get_recorder_count", AudioOnly<F_GetRecorderCount>, 0);
    Function_Add("audio_get_recorder_info", AudioOnly<F_GetRecorderInfo>, 1);
}
