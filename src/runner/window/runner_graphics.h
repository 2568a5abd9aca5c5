// What the frame, the start-up and the window mapping need of the graphics: the device and its frame
// and present (the graphics core's), the frame's drawing, the window's size and full-screen changes,
// the sizes of the application surface and the back buffer, the display's refresh, and the cameras'
// matrices. The frame's drawing is the room's frame (room/frame/render_frame.h). Main thread only.
#pragma once

#include "gfx/display/device_frame.h"

#include <cstdint>

struct PlatformWindow;

struct RunnerGraphics {
    bool (*initDevice)(PlatformWindow* window); // the device on the main window; false when it fails
    void (*shutdown)();                         // frees the device and its objects
    void (*beginFrame)();                       // binds the frame target for a new frame
    void (*drawFrame)();                        // pre-draw, every view, post-draw, application surface, GUI
    void (*endFrame)(bool present); // flushes, and presents with the frame's swap interval when asked
    void (*applyPendingSize)();     // the requested client size to the window and the back buffer
    void (*prepareDevice)();        // after a size or full-screen change: the display for it
    bool (*drawSplash)(int frame);  // one splash frame 0..4 (false when it cannot); -1 frees the image
    void (*applicationSurfaceSize)(int32_t* width, int32_t* height);
    void (*backBufferSize)(int32_t* width, int32_t* height);
    float (*refreshRate)();        // of the display, in Hz
    bool (*sleepTimingFallback)(); // the present cannot wait for the display: the frame sleeps instead
    // The view-projection matrix of a camera and its inverse (row vectors, 16 floats each), rebuilt
    // first when stale; false when no camera has the id.
    bool (*cameraMatrices)(int32_t cameraId, float viewProjection[16], float inverse[16]);
};

// Replaces every function; a null entry falls back to its default.
void Runner_SetGraphics(const RunnerGraphics& graphics);
const RunnerGraphics& Runner_Graphics();

// What the present reads of the frame and the window (the graphics core's frame link).
DisplayFrameLink Runner_DisplayFrameLink();
