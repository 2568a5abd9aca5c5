/*
 * Manages the application surface, the GUI placement over the window, and the drawing of a surface
 * fitted into a rectangle. GR_AppSurface_Update brings the surface in line with the requested
 * state: it creates, resizes or frees it and records the size that the placement code reads.
 * GR_GUI_ApplyMatrices sets viewport and projection, then lets GR_GUI_UpdateBounds derive the view
 * matrix, the window-to-GUI matrix and the cull rectangle from GR_AppSurface_GetPlacement. The two
 * coverage queries use the same GR_AppSurface_Fit as the draw, so their answers follow its
 * geometry.
 */
#include "gfx/surface/app_surface.h"

#include "gfx/display/device_frame.h"
#include "gfx/draw/draw_state.h"
#include "gfx/draw/render_state_manager.h"
#include "gfx/draw/texture_copy.h"
#include "gfx/draw/view_area.h"
#include "gfx/matrix_state.h"
#include "gfx/shader_link.h"
#include "gfx/device/state_objects.h"
#include "gfx/surface/surface.h"
#include "gfx/surface/surface_draw.h"
#include "gfx/texture/texture_load_manager.h"
#include "gfx/vertex/vertex_batch.h"

#include <cmath>

namespace {

AppSurfaceState g_app;
GuiState g_gui;

// Marks a maximise offset that was not set. It is 2 to the power 31, which a float holds exactly,
// so comparing with != is reliable.
constexpr float kUnsetOffset = 2147483648.0f;

void WindowSize(int* width, int* height) {
    GR_D3D_GetBackBufferSize(width, height);
}

bool AppSurfaceLive() {
    return g_app.id != kNoAppSurface && GR_Surface_Exists(g_app.id);
}

} // namespace

AppSurfaceState& GR_AppSurface() {
    return g_app;
}

GuiState& GR_Gui() {
    return g_gui;
}

// The second test keeps kNoAppSurface from matching while there is no surface and g_app.id holds
// that same value.
bool GR_AppSurface_Is(int id) {
    return id == g_app.id && id != kNoAppSurface;
}

void GR_AppSurface_LetterboxRect(int rect[4]) {
    int w = 0, h = 0;
    WindowSize(&w, &h);
    rect[0] = 0, rect[1] = 0, rect[2] = w, rect[3] = h;
    // Leaves the whole window as the rectangle, and also keeps a zero size out of the divisions
    // below.
    if (!g_app.keepAspect || !g_app.enabled || g_app.width <= 0 || g_app.height <= 0) return;
    // The smaller ratio makes both sides fit. A 640 x 480 surface in a 1920 x 1080 window gets
    // min(3, 2.25) = 2.25, a 1440 x 1080 box and the rectangle 240, 0, 1680, 1080.
    const double scale = std::fmin(double(w) / g_app.width, double(h) / g_app.height);
    const int boxWidth = static_cast<int>(g_app.width * scale),
              boxHeight = static_cast<int>(g_app.height * scale);
    rect[0] = (w - boxWidth) / 2;
    rect[1] = (h - boxHeight) / 2;
    rect[2] = rect[0] + boxWidth;
    rect[3] = rect[1] + boxHeight;
}

void GR_AppSurface_GetPlacement(Matrix4* view, Matrix4* windowToGui, float* xScale, float* yScale,
                                float* xOffset, float* yOffset) {
    *view = Matrix_Identity();
    *windowToGui = Matrix_Identity();
    int W = 0, H = 0;
    WindowSize(&W, &H);
    const bool appSurface = g_app.id != kNoAppSurface;
    // A negative GUI size means unset: the application surface's size is used then, or the
    // window's when there is no surface.
    const float gw = static_cast<float>(g_gui.width >= 0 ? g_gui.width : appSurface ? g_app.width : W);
    const float gh = static_cast<float>(g_gui.height >= 0 ? g_gui.height : appSurface ? g_app.height : H);
    int box[4];
    GR_AppSurface_LetterboxRect(box);
    const float w = static_cast<float>(box[2] - box[0]), h = static_cast<float>(box[3] - box[1]);
    if (g_gui.maximise) {
        *xOffset = -std::floor(W * 0.5f) + (g_gui.xOffset != kUnsetOffset ? g_gui.xOffset : 0.0f);
        *yOffset = -std::floor(H * 0.5f) + (g_gui.yOffset != kUnsetOffset ? g_gui.yOffset : 0.0f);
        *xScale = g_gui.xScale;
        *yScale = g_gui.yScale;
    } else {
        *xScale = w / gw;
        *yScale = h / gh;
        *xOffset = -(w * 0.5f);
        *yOffset = -(h * 0.5f);
    }
    float* v = view->m;
    for (int i = 0; i < 16; ++i)
        v[i] = 0;
    // Scale on the diagonal, offset in elements 12 and 13. The origin is the window's centre: a
    // 640-wide GUI in a 1920-wide window has scale 3 and offset -960, so GUI x 320 lands on 0.
    // Depth 0 moves to 16000, inside the 1 to 32000 range of the projection.
    v[0] = *xScale, v[5] = *yScale, v[12] = *xOffset, v[13] = *yOffset, v[14] = 16000, v[10] = v[15] = 1;
    float* g = windowToGui->m;
    for (int i = 0; i < 16; ++i)
        g[i] = 0;
    g[0] = 1 / *xScale, g[5] = 1 / *yScale;
    // Undoes the view for window pixels counted from the left edge. With a 1440-wide box in a
    // 1920-wide window and a 640-wide GUI, the scale is 2.25 and the offset -720, so window x 240
    // becomes GUI x 0.
    g[12] = -(W * 0.5f + *xOffset) / *xScale;
    g[13] = -(H * 0.5f + *yOffset) / *yScale;
    g[14] = -1, g[10] = g[15] = 1;
}

void GR_GUI_UpdateBounds() {
    Matrix4 view;
    float xs = 1, ys = 1, xo = 0, yo = 0;
    GR_AppSurface_GetPlacement(&view, &g_gui.windowToGui, &xs, &ys, &xo, &yo);
    GR_Matrix_Set(MATRIX_VIEW, view);
    int W = 0, H = 0;
    WindowSize(&W, &H);
    // Maps the window's edges back through the view into GUI units, rounding outwards so that a
    // partly visible unit is not culled. Width 1920, scale 3 and offset -960 give 0 to 640.
    GR_View_SetCullRectExact({std::floor((-W / 2.0f - xo) / xs), std::floor((-H / 2.0f - yo) / ys),
                              std::ceil((W / 2.0f - xo) / xs), std::ceil((H / 2.0f - yo) / ys)});
}

void GR_GUI_ApplyMatrices() {
    int W = 0, H = 0;
    WindowSize(&W, &H);
    GR_D3D_SetViewport(0, 0, W, H);
    Matrix4 projection;
    Matrix_BuildOrtho(&projection, static_cast<float>(W), -static_cast<float>(H), 1, 32000);
    GR_Matrix_Set(MATRIX_PROJECTION, projection);
    GR_GUI_UpdateBounds();
}

void GR_AppSurface_Update() {
    if (g_app.enabled) {
        // The requested size is taken over only on the first update after enabling; later changes
        // go through pendingResize.
        if (!g_app.enabledLastFrame) {
            g_app.width = g_app.requestedWidth;
            g_app.height = g_app.requestedHeight;
        }
        if (g_app.id < 0 || !GR_Surface_Exists(g_app.id)) {
            const int width = g_app.width, height = g_app.height;
            // Cleared before the attempt, so a failed creation leaves no stale id and the next
            // update tries again.
            g_app.id = kNoAppSurface;
            const int made = GR_Surface_Create(width, height, -1, 6);
            if (made >= 0) g_app.id = made;
        }
        // A resize waits while there is no surface to apply it to.
        if (g_app.pendingResize && AppSurfaceLive()) {
            // Cleared before the resize, so one that fails is dropped rather than repeated, and
            // the recorded size stays as it was.
            g_app.pendingResize = false;
            if (GR_Surface_Resize(g_app.id, g_app.pendingWidth, g_app.pendingHeight)) {
                g_app.width = g_app.pendingWidth;
                g_app.height = g_app.pendingHeight;
            }
        }
    } else {
        // While disabled, the recorded size follows the window.
        WindowSize(&g_app.width, &g_app.height);
        if (AppSurfaceLive()) GR_Surface_Free(g_app.id, true);
        g_app.id = kNoAppSurface;
    }
    g_app.enabledLastFrame = g_app.enabled;
}

// Centres the largest rectangle of the surface's aspect inside the target. For 640 x 480, a target
// of 1920 x 1080 gives width 1440 and left 240, while one of 800 x 1000 gives height 600 and top
// 200. With equal aspects the target's size is returned untouched, which the exact comparisons in
// the coverage queries rely on.
AppSurfaceFit GR_AppSurface_Fit(float surfaceWidth, float surfaceHeight, float width, float height,
                                bool keepAspect) {
    AppSurfaceFit fit{0, 0, width, height};
    if (!keepAspect || surfaceWidth <= 0 || surfaceHeight <= 0) return fit;
    const float aspect = surfaceWidth / surfaceHeight;
    if (height > width / aspect) {
        fit.height = surfaceHeight / surfaceWidth * width;
        fit.top = (height - fit.height) / 2;
    } else if (width / aspect > height) {
        fit.width = aspect * height;
        fit.left = (width - fit.width) / 2;
    }
    return fit;
}

bool GR_AppSurface_WillCoverBackBuffer() {
    if (!g_app.enabled || !g_app.autoDraw || !AppSurfaceLive()) return false;
    int w = 0, h = 0;
    WindowSize(&w, &h);
    // The size the frame's upkeep gives the surface before it is drawn.
    int sw = g_app.enabledLastFrame ? g_app.width : g_app.requestedWidth;
    int sh = g_app.enabledLastFrame ? g_app.height : g_app.requestedHeight;
    // A pending resize overrides both sizes, as GR_AppSurface_Update applies it last.
    if (g_app.pendingResize) sw = g_app.pendingWidth, sh = g_app.pendingHeight;
    const AppSurfaceFit fit =
        GR_AppSurface_Fit(static_cast<float>(sw), static_cast<float>(sh), static_cast<float>(w),
                          static_cast<float>(h), g_app.keepAspect);
    return fit.left == 0 && fit.top == 0 && fit.width == static_cast<float>(w) &&
           fit.height == static_cast<float>(h);
}

bool GR_AppSurface_WillHideTarget(float width, float height) {
    // A user shader decides its own output, so covering the target cannot be promised while one is
    // current.
    if (!g_app.autoDraw || !AppSurfaceLive() || UserShader_Get() != nullptr) return false;
    if (GR_Texture_GetD3D(GR_Surface_GetTexture(g_app.id)) == nullptr) return false;
    GR_Batch_Flush();
    // All four low bits must be set; a masked channel would let the target's old contents remain.
    if ((GR_D3D_GetRenderStateBlock().colourWriteMask & 15) != 15) return false;
    const AppSurfaceFit fit =
        GR_AppSurface_Fit(static_cast<float>(GR_Surface_GetWidth(g_app.id)),
                          static_cast<float>(GR_Surface_GetHeight(g_app.id)), width, height, g_app.keepAspect);
    return fit.left == 0 && fit.top == 0 && fit.width == width && fit.height == height;
}

void GR_AppSurface_Draw(int id, float x, float y, float width, float height, bool keepAspect,
                        bool restoreStates) {
    // Submits earlier draws before the render states change, so they keep their own. The return on
    // a missing texture comes before any state is touched, leaving nothing to restore.
    GR_Batch_Flush();
    DeviceTexture* texture = GR_Texture_GetD3D(GR_Surface_GetTexture(id));
    if (texture == nullptr) return;
    if (restoreStates)
        for (int state : {8, 1, 21, 13, 12, 5, 25})
            GR_D3D_SetRenderState(state, 0);
    const int surfaceWidth = GR_Surface_GetWidth(id), surfaceHeight = GR_Surface_GetHeight(id);
    const AppSurfaceFit fit = GR_AppSurface_Fit(static_cast<float>(surfaceWidth),
                                                static_cast<float>(surfaceHeight), width, height, keepAspect);
    const float left = x + fit.left, top = y + fit.top;
    // Drawn at its own size, the surface is usually a plain copy onto the window.
    if (!GR_Texture_CopyAsQuad(texture, surfaceWidth, surfaceHeight, left, top, left + fit.width,
                               top + fit.height, g_DrawDepth))
        GR_Surface_DrawStretched(id, left, top, fit.width, fit.height, 0xFFFFFF, 1.0f);
    // The quad has to be submitted before the states are put back, or it would be drawn with the
    // restored ones.
    GR_Batch_Flush();
    if (restoreStates) RenderStateManager::ApplyAll();
}
