/*
 * Exposes the video player to scripts through thin functions that convert an argument where there
 * is one, call the player and answer a number or an array. No state is kept here; what the calls
 * share lives behind the Video functions. Seeking and looping ask the player first and leave their
 * argument unread when it can't use it.
 */
#include "gfx/builtins/video_builtins.h"

#include "gfx/script_values.h"
#include "gfx/video/video_player.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/rvalue.h"

namespace {

// Both answers of video_draw go through here, so a script can index three entries without testing
// the length first.
void ReturnTriple(RValue* result, QXObjectBase* self, double a, double b, double c) {
    const double values[3] = {a, b, c};
    Graphics_ReturnRealArray(result, self, values, 3);
}

void F_VideoOpen(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, 0);
    // The outcome of opening isn't passed on: the script gets 0 either way.
    Video_OpenNamed(Arg_GetString(args, 0));
}

void F_VideoClose(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, 0);
    Video_Close();
}

void F_VideoDraw(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue*) {
    const int32_t surface = Video_DrawToSurface();
    // Surface 0 is a valid answer, so only negative ids count as having nothing to draw. Surface 3
    // gives [0, 3, -1], and the first entry tells the two cases apart.
    if (surface < 0)
        ReturnTriple(result, self, -1, -1, -1);
    else
        ReturnTriple(result, self, 0, surface, -1);
}

void F_VideoPause(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, 0);
    Video_Pause();
}

void F_VideoResume(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, 0);
    Video_Resume();
}

void F_VideoSeekTo(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, 0);
    // The time is read only when the video can seek, as it is for looping only with a player.
    if (Video_CanSeek()) Video_SeekTo(Arg_GetReal(args, 0));
}

void F_VideoEnableLoop(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, 0);
    // Anything above 0.5 turns looping on; 0.5 itself turns it off.
    if (Video_HasPlayer()) Video_SetLooping(Arg_GetReal(args, 0) > 0.5);
}

void F_VideoIsLooping(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, Video_IsLooping() ? 1 : 0);
}

void F_VideoSetVolume(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, 0);
    // The volume is passed on as given, with no range applied here, and is converted even when
    // there is no player.
    Video_SetVolume(Arg_GetReal(args, 0));
}

void F_VideoGetVolume(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, Video_GetVolume());
}

void F_VideoGetDuration(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, Video_GetDuration());
}

void F_VideoGetPosition(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, Video_GetPosition());
}

void F_VideoGetStatus(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    // The player's own status number reaches the script, so renumbering it there changes what
    // scripts see.
    RValue_SetReal(result, Video_GetStatus());
}

void F_VideoGetFormat(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    // A constant answer; the player isn't asked.
    RValue_SetReal(result, 0);
}

} // namespace

// The functions ignore argc and read argument 0 directly, so the counts given here must match what
// they read.
void Video_InitFunctions() {
    Function_Add("video_open", F_VideoOpen, 1);
    Function_Add("video_close", F_VideoClose, 0);
    Function_Add("video_draw", F_VideoDraw, 0);
    Function_Add("video_pause", F_VideoPause, 0);
    Function_Add("video_resume", F_VideoResume, 0);
    Function_Add("video_seek_to", F_VideoSeekTo, 1);
    Function_Add("video_enable_loop", F_VideoEnableLoop, 1);
    Function_Add("video_is_looping", F_VideoIsLooping, 0);
    Function_Add("video_set_volume", F_VideoSetVolume, 1);
    Function_Add("video_get_volume", F_VideoGetVolume, 0);
    Function_Add("video_get_duration", F_VideoGetDuration, 0);
    Function_Add("video_get_position", F_VideoGetPosition, 0);
    Function_Add("video_get_status", F_VideoGetStatus, 0);
    Function_Add("video_get_format", F_VideoGetFormat, 0);
}
