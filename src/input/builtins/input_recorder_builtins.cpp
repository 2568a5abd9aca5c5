/*
 * Lets scripts start an input recording, save it and play one back, by passing their argument to
 * the recorder and leaving the result as the caller made it.
 */
#include "input/builtins/input_recorder_builtins.h"

#include "io/input_recorder.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"

namespace {

void F_RecordInputPlayback(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    IO_Record_Start(Arg_GetInt32(args, 0));
}
void F_SaveInputPlayback(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    IO_Record_Save(Arg_GetString(args, 0));
}
void F_InputPlayback(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // The load comes first, since the start takes no argument and relies on what was loaded.
    IO_Playback_Load(Arg_GetString(args, 0));
    IO_Playback_Start();
}

} // namespace

void IO_Recorder_InitFunctions() {
    Function_Add("tqc_record_input_playback", F_RecordInputPlayback, 1);
    Function_Add("tqc_save_input_playback", F_SaveInputPlayback, 1);
    Function_Add("tqc_input_playback", F_InputPlayback, 1);
}
