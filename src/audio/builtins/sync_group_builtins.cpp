// The built-ins of sync groups.
#include "audio/builtins/audio_builtin_values.h"
#include "audio/builtins/audio_builtins.h"
#include "audio/ogg/audio_sync_groups.h"
#include "audio/ogg/ogg_audio.h"
#include "debug/debug_overlay.h"
#include "runtime/conversions/arg_access.h"

namespace {

void F_Create(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Any integer above 0 gives true: 1 and 5 do, while 0 and -1 give false.
    RValue_ReplaceWithReal(result, Audio_CreateSyncGroup(Arg_GetInt32(args, 0) > 0));
}

// (group) -> 0, through the operation.
template <void (*Operation)(int32_t)>
void ByGroup(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Operation(Arg_GetInt32(args, 0));
    // The operations return void, so a fixed 0 is written once they have run. ById in the play
    // built-ins differs here, as it leaves result alone.
    RValue_ReplaceWithReal(result, 0.0);
}

void F_PlayIn(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // The group is converted before the sound argument; keeping it in a local makes that order
    // certain.
    const int32_t group = Arg_GetInt32(args, 0);
    RValue_ReplaceWithReal(result, Audio_PlayInSyncGroup(group, Arg_GetInt32(args, 1)));
}

void F_TrackPos(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_ReplaceWithReal(result, Audio_GetSyncGroupTrackPos(Arg_GetInt32(args, 0)));
}

template <bool (*Test)(int32_t)>
void TestGroup(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // The test's bool is written as the number 1 or 0, not as a script boolean.
    RValue_ReplaceWithReal(result, Test(Arg_GetInt32(args, 0)) ? 1.0 : 0.0);
}

} // namespace

void Audio_SetSyncGroupDebug(int32_t group) {
    // Only -1 turns the display off; 0 counts as a group. The whole flag word is assigned, not one
    // bit: group 3 leaves just the sync group flag set, and -1 leaves 0, so other overlay flags
    // are cleared either way.
    g_DebugOverlayFlags = group != -1 ? uint32_t{DEBUG_OVERLAY_SYNC_GROUPS} : 0u;
    // The group is stored even when it is -1, which keeps debugGroup in step with the flag cleared
    // above.
    g_OggAudio.debugGroup = group;
}

void Audio_RegisterSyncGroupFunctions() {
    Function_Add("audio_create_sync_group", AudioOnly<F_Create>, 1);
    Function_Add("audio_destroy_sync_group", AudioOnly<ByGroup<Audio_DestroySyncGroup>>, 1);
    Function_Add("audio_play_in_sync_group", AudioOnly<F_PlayIn>, 4);
    Function_Add("audio_start_sync_group", AudioOnly<ByGroup<Audio_StartSyncGroup>>, 1);
    Function_Add("audio_pause_sync_group", AudioOnly<ByGroup<Audio_PauseSyncGroup>>, 1);
    Function_Add("audio_resume_sync_group", AudioOnly<ByGroup<Audio_ResumeSyncGroup>>, 1);
    Function_Add("audio_stop_sync_group", AudioOnly<ByGroup<Audio_StopSyncGroup>>, 1);
    Function_Add("audio_sync_group_get_track_pos", AudioOnly<F_TrackPos>, 1);
    // Audio_SetSyncGroupDebug fits ByGroup because it takes one int32_t and returns void, so the
    // script call also answers 0.
    Function_Add("audio_sync_group_debug", AudioOnly<ByGroup<Audio_SetSyncGroupDebug>>, 1);
    Function_Add("audio_sync_group_is_playing", AudioOnly<TestGroup<Audio_IsSyncGroupPlaying>>, 1);
    Function_Add("audio_sync_group_is_paused", AudioOnly<TestGroup<Audio_IsSyncGroupPaused>>, 1);
}
