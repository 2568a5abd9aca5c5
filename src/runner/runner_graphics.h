// What the frame, the start-up and the window mapping need of the graphics core: the device frame and
// its present, the frame's drawing, the window's size changes, the sizes of the application surface
// and the back buffer, and the cameras' matrices. The graphics core installs its own functions with
// Runner_SetGraphics when it starts; until then the stand-ins below run:
// - initDevice starts the gpu layer on the window (presenting without waiting for the display, so the
//   frame paces itself by sleeping: the fallback timing method), shutdown stops it;
// - beginFrame does nothing; drawFrame clears the window to #336699; endFrame presents the window;
// - applyPendingSize gives the window the client size that window_set_size requested (unless full
//   screen); prepareDevice switches the window to the requested full-screen state;
// - the application surface is the game's size and the back buffer the window's client size;
// - no camera exists, and no splash image is drawn.
// Main thread only.
#pragma once

#include <cstdint>

struct PlatformWindow;

struct RunnerGraphics {
    bool (*initDevice)(PlatformWindow* window); // the device on the main window; false when it fails
    void (*shutdown)();                         // frees the device and its objects
    void (*beginFrame)();                       // binds the back buffer for a new frame
    void (*drawFrame)();                        // pre-draw, every view, post-draw, application surface, GUI
    void (*endFrame)(bool present); // flushes, and presents with the frame's swap interval when asked
    void (*applyPendingSize)();     // the requested client size to the window and the back buffer
    void (*prepareDevice)();        // after a size or full-screen change: the device for it
    bool (*drawSplash)(int frame);  // one splash frame 0..4 (false when it cannot); -1 frees the image
    void (*applicationSurfaceSize)(int32_t* width, int32_t* height);
    void (*backBufferSize)(int32_t* width, int32_t* height);
    // The view-projection matrix of a camera and its inverse (row vectors, 16 floats each), rebuilt
    // first when stale; false when no camera has the id.
    bool (*cameraMatrices)(int32_t cameraId, float viewProjection[16], float inverse[16]);
};

// Replaces every function; a null entry falls back to its stand-in.
void Runner_SetGraphics(const RunnerGraphics& graphics);
const RunnerGraphics& Runner_Graphics();
