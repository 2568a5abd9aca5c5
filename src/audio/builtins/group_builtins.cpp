// The built-ins of audio groups. Group files are not read: group 0 (the data file's sounds) is the
// only loaded group, loads and unloads are refused, and the groups' gains stay 1.
#include "audio/builtins/audio_builtin_values.h"
#include "audio/builtins/audio_builtins.h"
#include "audio/sound/audio_group_names.h"
#include "audio/sound/audio_group_queries.h"
#include "runtime/arg_access.h"

namespace {

// Loading and unloading a group need its group file; both answer 0 (refused).
void Refused(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Arg_GetInt32(args, 0);
    RValue_ReplaceWithReal(result, 0.0);
}

void F_IsLoaded(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_ReplaceWithReal(result, AudioGroup_IsLoaded(Arg_GetInt32(args, 0)) ? 1.0 : 0.0);
}

void F_LoadProgress(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_ReplaceWithReal(result, AudioGroup_GetProgress(Arg_GetInt32(args, 0)));
}

void F_Name(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* name = AudioGroup_GetName(Arg_GetInt32(args, 0));
    AudioResult_String(result, name != nullptr ? name : "<undefined>");
}

void F_StopAll(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Audio_StopGroup(Arg_GetInt32(args, 0));
}

// Reads its arguments; a group's gain cannot change without its group record.
void F_SetGain(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Arg_GetInt32(args, 0);
    Arg_GetFloat(args, 1);
    Arg_GetInt32(args, 2);
}

void F_GetGain(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Arg_GetInt32(args, 0);
    RValue_ReplaceWithReal(result, 1.0);
}

void F_GetAssets(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const std::vector<int32_t> assets = Audio_GetGroupAssets(Arg_GetInt32(args, 0));
    AudioResult_Array(result, assets.data(), assets.size(), true);
}

} // namespace

void Audio_RegisterGroupFunctions() {
    Function_Add("audio_group_load", AudioOnly<Refused>, 1);
    Function_Add("audio_group_unload", AudioOnly<Refused>, 1);
    Function_Add("audio_group_is_loaded", AudioOnly<F_IsLoaded>, 1);
    Function_Add("audio_group_load_progress", AudioOnly<F_LoadProgress>, 1);
    Function_Add("audio_group_name", AudioOnly<F_Name>, 1);
    Function_Add("audio_group_stop_all", AudioOnly<F_StopAll>, 1);
    Function_Add("audio_group_set_gain", AudioOnly<F_SetGain>, 3);
    Function_Add("audio_group_get_gain", AudioOnly<F_GetGain>, 1);
    Function_Add("audio_group_get_assets", AudioOnly<F_GetAssets>, 1);
}
