// The built-ins of audio groups.
#include "audio/builtins/audio_builtin_values.h"
#include "audio/builtins/audio_builtins.h"
#include "audio/sound/audio_group_queries.h"
#include "audio/sound/audio_groups.h"
#include "runtime/conversions/arg_access.h"

namespace {

// (group) -> number 1/0 through a test or an operation of the table.
template <bool (AudioGroupTable::*Operation)(int32_t)>
void ByGroup(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // The member pointer is a template argument, so each table operation gets its own plain
    // function with the signature Function_Add takes. The parentheses around
    // g_AudioGroupTable.*Operation are required, because a call binds tighter than .* does.
    RValue_ReplaceWithReal(result, (g_AudioGroupTable.*Operation)(Arg_GetInt32(args, 0)) ? 1.0 : 0.0);
}

void F_LoadProgress(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_ReplaceWithReal(result, g_AudioGroupTable.GetProgress(Arg_GetInt32(args, 0)));
}

void F_Name(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    AudioResult_String(result, g_AudioGroupTable.GetName(Arg_GetInt32(args, 0)));
}

void F_StopAll(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Nothing is written to result here or in F_SetGain, so the script sees whatever value the
    // caller had placed there.
    Audio_StopGroup(Arg_GetInt32(args, 0));
}

void F_SetGain(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Group and gain go into locals first because C++ leaves the evaluation order of call
    // arguments open. With one conversion left in the call below, the order is fixed as 0, 1, 2.
    const int32_t group = Arg_GetInt32(args, 0);
    const float gain = Arg_GetFloat(args, 1);
    Audio_SetGroupGain(group, gain, Arg_GetInt32(args, 2));
}

void F_GetGain(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_ReplaceWithReal(result, Audio_GetGroupGain(Arg_GetInt32(args, 0)));
}

void F_GetAssets(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // The vector needs a name: AudioResult_Array gets a bare pointer into its storage, which must
    // live until that call returns. For a group without assets the size is 0 and data() may be
    // null.
    const std::vector<int32_t> assets = Audio_GetGroupAssets(Arg_GetInt32(args, 0));
    AudioResult_Array(result, assets.data(), assets.size(), true);
}

} // namespace

void Audio_RegisterGroupFunctions() {
    // The handlers index args without looking at argc, so the count given here has to cover the
    // highest index read, as with 3 for F_SetGain, which reads 0 to 2.
    Function_Add("audio_group_load", AudioOnly<ByGroup<&AudioGroupTable::StartLoad>>, 1);
    Function_Add("audio_group_unload", AudioOnly<ByGroup<&AudioGroupTable::Unload>>, 1);
    Function_Add("audio_group_is_loaded", AudioOnly<ByGroup<&AudioGroupTable::IsLoaded>>, 1);
    Function_Add("audio_group_load_progress", AudioOnly<F_LoadProgress>, 1);
    Function_Add("audio_group_name", AudioOnly<F_Name>, 1);
    Function_Add("audio_group_stop_all", AudioOnly<F_StopAll>, 1);
    Function_Add("audio_group_set_gain", AudioOnly<F_SetGain>, 3);
    Function_Add("audio_group_get_gain", AudioOnly<F_GetGain>, 1);
    Function_Add("audio_group_get_assets", AudioOnly<F_GetAssets>, 1);
}
