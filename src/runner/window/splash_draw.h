// Drawing the start-up splash image with the graphics core.
#pragma once

// Frame 0..4: "splash.png" decoded into a texture on the first call, then drawn as one white quad
// over Splash_Fit's rectangle of the window's client area, under a view of the client area
// (orthographic, W x -H, depths 1..32000). False when there is no device, no file, no memory for its copy
// or the file does not decode. A negative frame frees the texture and answers false. Main thread only.
bool Splash_Draw(int frame);
