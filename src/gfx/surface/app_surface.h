// The application surface and the GUI coordinate system: each frame the room is drawn into the
// application surface (an ordinary surface of the game's size), which is then scaled onto the back buffer,
// letterboxed when the game keeps its aspect ratio; the GUI draws on top in a coordinate system of its
// own. This holds their state, the placement that maps GUI coordinates onto the window, the GUI set-up,
// the frame's upkeep of the application surface and the drawing of it. Main thread only.
#pragma once

#include "gfx/matrix.h"

#include <cstdint>

constexpr int kNoAppSurface = static_cast<int>(0xFEEEDEADu);

struct AppSurfaceState {
    int id = kNoAppSurface;
    int width = -1, height = -1;
    int requestedWidth = -1, requestedHeight = -1;
    bool pendingResize = false;
    int pendingWidth = 0, pendingHeight = 0;
    bool enabled = true, enabledLastFrame = true;
    bool autoDraw = true;
    bool keepAspect = false;
};

struct GuiState {
    int width = -1, height = -1; // -1: not set
    bool maximise = false;
    float xScale = 1, yScale = 1;
    float xOffset = 2147483648.0f, yOffset = 2147483648.0f; // 2^31: not set
    bool inGuiPass = false;
    Matrix4 windowToGui = Matrix_Identity();
};

AppSurfaceState& GR_AppSurface();
GuiState& GR_Gui();

// Whether the surface id is the application surface's.
bool GR_AppSurface_Is(int id);

// The GUI set-up: viewport over the window, projection Matrix_BuildOrtho (W, -H, 1, 32000) and the GUI view.
void GR_GUI_ApplyMatrices();

// The placement of the GUI on the window (W x H, the back buffer): the view matrix that maps GUI points to
// window coordinates centred on the window at depth 16000, the window-to-GUI matrix (window pixels from
// the top left to GUI coordinates), the scales and the offsets. The GUI size is the one set, else the
// application surface's, else the window's; it fills the letterbox rectangle (the whole window, or with
// keep aspect and the application surface enabled the centred part with its aspect ratio), unless the GUI
// is maximised with its own scales and offsets.
void GR_AppSurface_GetPlacement(Matrix4* view, Matrix4* windowToGui, float* xScale, float* yScale,
                                float* xOffset, float* yOffset);
// The letterbox rectangle (x1, y1, x2, y2) of the window.
void GR_AppSurface_LetterboxRect(int rect[4]);
// Stores the window-to-GUI matrix, sets the GUI view and the visible rectangle.
void GR_GUI_UpdateBounds();
// The frame's upkeep of the application surface before the room draws: made (again) when enabled and
// missing, a pending resize applied, freed when disabled.
void GR_AppSurface_Update();
// Where a surface of the given size lands in a width x height area: the whole area, or with keepAspect
// the centred part with the surface's aspect ratio.
struct AppSurfaceFit {
    float left, top, width, height;
};
AppSurfaceFit GR_AppSurface_Fit(float surfaceWidth, float surfaceHeight, float width, float height,
                                bool keepAspect);
// Whether the frame about to be drawn ends by drawing the application surface over the whole back buffer
// (made by an earlier frame, enabled, drawn by the frame, and at the size the frame's upkeep will give it
// not letterboxed).
bool GR_AppSurface_WillCoverBackBuffer();
// Whether the automatic draw of the application surface at the end of this frame will write every pixel
// of a width x height target, as the device stands now: drawn automatically, with a device texture, no
// user shader, every colour channel written, and filling the target (not letterboxed). It draws opaque,
// so whatever colour the target held before is then never seen.
bool GR_AppSurface_WillHideTarget(float width, float height);
// Draws a surface over (x, y, width, height) of the current target, keeping the surface's aspect ratio
// (centred) when asked; with restoreStates the device's culling, depth test, lighting, fog, blending, alpha
// and stencil tests are off for the draw and every render state is written again afterwards. Nothing when
// the surface has no device texture.
void GR_AppSurface_Draw(int id, float x, float y, float width, float height, bool keepAspect,
                        bool restoreStates);
