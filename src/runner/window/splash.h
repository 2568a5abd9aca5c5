// The start-up splash image: "splash.png" in the game's folder, shown over five start-up frames.
//
// These are the parts of drawing a splash frame that do not need the graphics subsystem: whether
// the image exists, its file read once, where it goes in the window, the pacing between frames, and
// freeing. Drawing a frame decodes the file into a texture once, sets an orthographic projection of
// W x -H (near 1, far 32000) and draws one white quad over Splash_Fit's rectangle, then calls
// Splash_FrameDrawn. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

// True when "splash.png" exists in the game's folder.
bool Splash_Exists();

// The splash file's bytes, read on the first call and kept until Splash_Free; null (size 0) when
// the file is missing or cannot be read.
const uint8_t* Splash_GetFile(size_t* size);

// Where an image of w x h goes in a client area of W x H, in client coordinates: centred with
// margins left and right when the window is relatively wider, above and below when it is relatively
// taller, else the whole area. With h or H zero the image fills the area.
struct SplashRect {
    float left, top, right, bottom;
};
SplashRect Splash_Fit(int clientWidth, int clientHeight, int imageWidth, int imageHeight);

// Ends a splash frame: every frame after the process's first waits 500 ms, so that five frames
// show the image for about two seconds. Answers the number of frames ended so far.
int Splash_FrameDrawn();

// Frees the file's bytes (the graphics side frees its texture).
void Splash_Free();
