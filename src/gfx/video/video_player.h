// Video playback: one video at a time, played by a back end (platform/video_backend.h) on threads of its
// own, its pictures converted from YUY2 as they arrive and handed to the game as a surface by video_draw,
// its start and end reported as the asynchronous events "video_start" and "video_end".
//
// Player states: 1 starting, 2 playing, 4 stopped, 5 paused, 6 ending (the end without looping, an error,
// or video_close), 7 closing, 8 closed by the back end, 9 released (a new video may be opened). The step
// update moves 6 to 7 (asking the back end to close) and 8 to 9 (posting "video_end"). An event that
// reports a failure moves the player to 6 and silences every later event but the close, so a failed
// video still closes. State, status, capabilities and frame size are atomics: the back end's threads
// write them while the main thread reads them; the frame itself is guarded by "VIDEOMutex".
#pragma once

#include "platform/video_backend.h"

#include <cstdint>
#include <memory>

// What playback needs of the layers above (installed by the runner): posting an asynchronous event
// (Other 70) whose map holds "type" with the text, from any thread; and the back end for a new video (the
// decoding back end when unset).
struct VideoLink {
    void (*postEvent)(const char* type) = nullptr;
    std::unique_ptr<VideoBackend> (*createBackend)() = nullptr;
};
void Video_SetLink(const VideoLink& link);

// Opens a video unless one is open ("Please close video player before attempting to play a new one\n").
void Video_Open(const char* path);
// The per-step update of the Scroll part: volume, closing and release.
void Video_Update();
// Registers the video_* built-ins.
void Video_InitFunctions();
// The player's state (0 without a player).
int32_t Video_GetState();
// Closes and releases any video at once, with the video surface (shut-down, tests).
void Video_Shutdown();
