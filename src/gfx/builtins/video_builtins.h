// The video_* built-ins over the video player (gfx/video/video_player.h). video_draw answers the array
// [0, surface, -1], or [-1, -1, -1] without a video; the others that change the player answer 0.
#pragma once

// Registers video_open .. video_get_format.
void Video_InitFunctions();
