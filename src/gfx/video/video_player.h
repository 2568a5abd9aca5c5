// Video playback: one video at a time, played by a back end (platform/media/video_backend.h) on threads of
// its own, its pictures converted from YUY2 as they arrive and handed to the game as a surface by video_draw,
// its start and end reported as the asynchronous events "video_start" and "video_end".
//
// Player states: 1 starting, 2 playing, 4 stopped, 5 paused, 6 ending (the end without looping, an error,
// or video_close), 7 closing, 8 closed by the back end, 9 released (a new video may be opened). The step
// update moves 6 to 7 (asking the back end to close) and 8 to 9 (posting "video_end"). An event that
// reports a failure moves the player to 6 and silences every later event but the close, so a failed
// video still closes. State, status and capabilities are atomics: the back end's threads write them
// while the main thread reads them. The frame and its format (width, height and bytes per row), which
// are read together, are guarded by "VIDEOMutex".
#pragma once

#include "platform/media/video_backend.h"
#include "platform/system/interleave_point.h"

#include <cstdint>
#include <memory>

// What playback needs of the layers above (installed by the async queue's layer, io): posting an asynchronous
// event (Other 70) whose map holds "type" with the text, from any thread; and the back end for a new video
// (the decoding back end when unset).
struct VideoLink {
    void (*postEvent)(const char* type) = nullptr;
    std::unique_ptr<VideoBackend> (*createBackend)() = nullptr;
};
void Video_SetLink(const VideoLink& link);

// Reached on the back end's thread as it reports a new frame format: its frames may be converted, or
// drawn, at any moment.
extern InterleavePoint g_VideoFormatPoint;

// Opens a video unless one is open ("Please close video player before attempting to play a new one\n").
void Video_Open(const char* path);
// Opens the video a script names (video_open): the file of that name in the game's own folder when it is
// there, else the name as a path; nothing for null.
void Video_OpenNamed(const char* name);
// The per-step update of the Scroll part: volume, closing and release.
void Video_Update();
// The player's state (0 without a player).
int32_t Video_GetState();

// What the video_* built-ins ask of the player; without a player (or its back end) each changes nothing
// and answers its default. Close moves a playing video to ending (6). Draw keeps the video surface (made,
// or made again, at the frame size; freed without a video) and writes the latest frame of its size into
// it: the surface id, or -1 without a video session. CanSeek is false without a session, and false with
// "Error seeking video (No capability)\n" on the debug console when the back end cannot seek; a seek the
// back end then fails is reported as "Error seeking video 0x%x\n" with its error code; times are
// milliseconds. The volume is applied when the back end takes it, else at the next update. The status is
// 1 starting, 2 playing, 3 paused, 0 otherwise.
void Video_Close();
int32_t Video_DrawToSurface();
void Video_Pause();
void Video_Resume();
bool Video_CanSeek();
void Video_SeekTo(double milliseconds);
bool Video_HasPlayer();
void Video_SetLooping(bool loop);
bool Video_IsLooping();
void Video_SetVolume(double volume);
double Video_GetVolume();
double Video_GetDuration();
double Video_GetPosition();
int32_t Video_GetStatus();
// Closes and releases any video at once, with the video surface (shut-down, tests).
void Video_Shutdown();
