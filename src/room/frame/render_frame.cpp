/*
 * Draws one complete frame. Render_Frame brings the application surface up to date, runs Pre-Draw
 * on the back buffer, binds the surface, and draws either each visible view or the whole room,
 * both through Render_View. It then unbinds the surface, runs Post-Draw, and lays the surface, the
 * GUI events and the cursor over the result. The port scale, the active camera, the surface stack
 * and the current view index are shared state, set and put back in this order, and events can
 * change them on the way.
 */
#include "room/frame/render_frame.h"

#include "base/scope/scoped_value.h"
#include "base/time/timing.h"
#include "gfx/display/device_frame.h"
#include "gfx/draw/draw_state.h"
#include "gfx/matrix_state.h"
#include "gfx/surface/app_surface.h"
#include "gfx/surface/surface.h"
#include "gfx/surface/surface_stack.h"
#include "gfx/texture/texture_load_manager.h"
#include "gfx/vertex/vertex_batch.h"
#include "input/input_access.h"
#include "instance/instances/event_dispatch.h"
#include "instance/instances/run_pending.h"
#include "room/camera/camera.h"
#include "room/camera/camera_manager.h"
#include "room/camera/camera_view_area.h"
#include "room/frame/frame_link.h"
#include "room/frame/layer_draw_events.h"
#include "room/frame/view_update.h"
#include "room/layers/layer_draw.h"
#include "room/room.h"
#include "room/room_start.h"
#include "room/run_globals.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/state/loaded_game.h"
#include "runtime/state/profiler_section.h"
#include "runtime/values/code_error.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr int32_t kViewCount = 8;
constexpr uint32_t kClearColour = 1, kClearDepth = 2, kClearStencil = 4;

enum DrawEventSubtype : int32_t {
    DRAW_GUI = 64,
    DRAW_BEGIN = 72,
    DRAW_END = 73,
    DRAW_GUI_BEGIN = 74,
    DRAW_GUI_END = 75,
    DRAW_PRE = 76,
    DRAW_POST = 77,
};

struct Size {
    int width = 0, height = 0;
};

Size BackBuffer() {
    Size size;
    GR_D3D_GetBackBufferSize(&size.width, &size.height);
    return size;
}

CullRect Whole(const Size& size) {
    return {0, 0, static_cast<float>(size.width), static_cast<float>(size.height)};
}

// The view area over a full target: through the default camera in games of the newer layout.
void ApplyArea(float x, float y, float width, float height) {
    // Falls through to the plain view area when the default camera does not exist.
    if (g_LoadedGame.newerLayout && Camera_ApplyDefault(x, y, width, height, 0)) return;
    GR_SetViewArea(x, y, width, height, 0);
}

// Adds the lifetime of the object to clearMicros, so several clears in one frame add up. Copying
// is disabled because a copy would count the same span twice.
class ClearTimer {
  public:
    ClearTimer() : start_(Timing_GetMicroseconds()) {}
    ~ClearTimer() { g_FrameDraw.clearMicros += Timing_GetMicroseconds() - start_; }
    ClearTimer(const ClearTimer&) = delete;
    ClearTimer& operator=(const ClearTimer&) = delete;

  private:
    int64_t start_;
};

// The application surface brought in step with its settings; true when it is in use this frame.
bool KeepApplicationSurface(const Size& backBuffer) {
    AppSurfaceState& app = GR_AppSurface();
    if (app.width <= 0 || app.height <= 0) {
        app.width = backBuffer.width;
        app.height = backBuffer.height;
    }
    // Follows the size check above, since it copies from it: with everything at 0 and a 1280 x 720
    // back buffer, both the size and the requested size become 1280 x 720.
    if (app.requestedWidth <= 0 || app.requestedHeight <= 0) {
        app.requestedWidth = app.width;
        app.requestedHeight = app.height;
    }
    const int before = app.id;
    GR_AppSurface_Update();
    if (!app.enabled || !GR_Surface_Exists(app.id)) return false;
    // A changed id means the update replaced the surface; only then is the game size set again.
    if (app.id != before) Frame_SetGameSize(app.width, app.height);
    return true;
}

// Binds a view's own surface; false when it has none (or it cannot be bound).
bool BindViewSurface(const RoomView& view) {
    if (view.surfaceId == -1 || !GR_Surface_Exists(view.surfaceId)) return false;
    // Queued vertices belong to the target bound so far, so they go out before it changes.
    GR_Batch_Flush();
    // Made active before the push, because the active camera is saved and restored around surface
    // targets.
    if (g_LoadedGame.newerLayout) CCameraManager::SetActive(view.cameraId);
    if (!GR_Surface_PushTarget(0, view.surfaceId)) return false;
    // Also serves as the mark by which DrawView knows that it has a target to pop.
    g_FrameDraw.viewSurfaceTexture = GR_Texture_GetD3D(GR_Surface_GetTexture(view.surfaceId));
    GR_D3D_SetViewport(0, 0, GR_Surface_GetWidth(view.surfaceId), GR_Surface_GetHeight(view.surfaceId));
    return true;
}

// A port value scaled to the surface, truncated and held to the int range (NaN as 0).
int ScaledPort(int32_t value, float scale) {
    // A port of 321 at scale 0.5 comes to 160.5 and is held as 160.
    return Double_ToInt32(static_cast<float>(value) * scale);
}

void DrawView(const RoomView& view, float sx, float sy) {
    g_FrameDraw.viewSurfaceTexture = nullptr;
    if (!BindViewSurface(view))
        GR_D3D_SetViewport(ScaledPort(view.xport, sx), ScaledPort(view.yport, sy), ScaledPort(view.wport, sx),
                           ScaledPort(view.hport, sy));
    if (g_LoadedGame.newerLayout) {
        if (CCamera* camera = CCameraManager::SetActive(view.cameraId)) {
            // The begin script may destroy its own camera, and Begin must not be called on it
            // then.
            if (camera->RunBeginScript() != CameraScriptRun::Destroyed) camera->Begin();
        }
    } else {
        GR_SetViewArea(view.xview, view.yview, view.wview, view.hview, view.angle);
    }
    Render_View(GR_View_GetCullRect());
    if (g_LoadedGame.newerLayout) {
        // Looked up again by id, because events inside Render_View may have destroyed the camera
        // or made another one active.
        if (CCamera* camera = CCameraManager::SetActive(view.cameraId)) camera->RunEndScript();
        // No camera has the id -1, so this leaves no active camera between views.
        CCameraManager::SetActive(-1);
    }
    if (g_FrameDraw.viewSurfaceTexture != nullptr) {
        g_FrameDraw.viewSurfaceTexture = nullptr;
        GR_Surface_PopTarget();
    }
}

void DrawViews(CRoom* room) {
    if (room->clearToWindowColour) GR_Clear(Frame_WindowColour());
    // Kept as locals because events in a view may change the shared scale; it is put back after
    // each view so that the next one starts from the same values.
    const float sx = g_FrameDraw.portScaleX, sy = g_FrameDraw.portScaleY;
    for (int32_t i = 0; i < kViewCount; ++i) {
        // Set for hidden views as well, so it stands at 7 after the loop until the end of
        // Render_Frame returns it to 0.
        g_RunGlobals.viewCurrent = i;
        if (!room->views[i].visible) continue;
        DrawView(room->views[i], sx, sy);
        Frame_SetPortScale(sx, sy);
    }
    // Sends out what is still queued while the target of the views is bound.
    GR_Batch_Flush();
}

void DrawWholeRoom(const CRoom* room, bool appSurface, const Size& backBuffer) {
    g_RunGlobals.viewCurrent = 0;
    GR_Batch_Flush();
    const AppSurfaceState& app = GR_AppSurface();
    if (appSurface)
        GR_D3D_SetViewport(0, 0, app.width, app.height);
    else
        GR_D3D_SetViewport(0, 0, backBuffer.width, backBuffer.height);
    // The area is the room, not the target: a room of 1024 x 768 is scaled to fill a viewport of
    // 1280 x 720. Without a room the back buffer's size is used.
    const Size area = room != nullptr ? Size{room->width, room->height} : backBuffer;
    ApplyArea(0, 0, static_cast<float>(area.width), static_cast<float>(area.height));
    Render_View(GR_View_GetCullRect());
}

void DrawCursor(const Size& backBuffer) {
    CSprite* sprite = Sprite_Get(g_RunGlobals.cursorSprite);
    if (sprite == nullptr) return;
    Matrix4 view = Matrix_Identity();
    // Moves the origin by half the window: at 1280 x 720 the position (640, 360) lands on the
    // view's centre.
    view.m[12] = -static_cast<float>(backBuffer.width) / 2;
    view.m[13] = -static_cast<float>(backBuffer.height) / 2;
    view.m[14] = 16000;
    GR_Matrix_Set(MATRIX_VIEW, view);
    const int32_t x = IO_GetDeviceX(0), y = IO_GetDeviceY(0);
    const bool culling = g_DrawNoCulling;
    // Switched on for this one draw, and the earlier value is put back afterwards.
    g_DrawNoCulling = true;
    sprite->Draw(static_cast<float>(Run_FrameNumber), static_cast<float>(x), static_cast<float>(y), 1, 1, 0,
                 0xFFFFFF, 1);
    g_DrawNoCulling = culling;
}

void GuiPass() {
    // The scoped value restores the flag on every way out of the function.
    const ScopedValue<bool> inGuiPass(GR_Gui().inGuiPass, true);
    GR_GUI_ApplyMatrices();
    // Read once after the GUI matrices are applied, so the three events share the same cull
    // rectangle whatever the earlier ones change.
    const CullRect rect = GR_View_GetCullRect();
    Layer_PerformDrawEvent(rect, EVENT_DRAW, DRAW_GUI_BEGIN);
    Layer_PerformDrawEvent(rect, EVENT_DRAW, DRAW_GUI);
    Layer_PerformDrawEvent(rect, EVENT_DRAW, DRAW_GUI_END);
}

} // namespace

void Render_View(const CullRect& rect) {
    ProfilerScope section(PROFILER_ENGINE, PROFILE_DRAW_THE_ROOM);
    GR_View_SetCullRectExact(rect);
    const CRoom* room = Run_GetCurrentRoom();
    if (room != nullptr && (room->clearDisplay || room->showBackgroundColour)) {
        ClearTimer timer;
        // Depth and stencil are cleared in either case; the colour only when the room shows its
        // background.
        const uint32_t colourFlag = room->showBackgroundColour ? kClearColour : 0;
        // The alpha byte is forced to full, so a background of 0x123456 is cleared as 0xFF123456.
        GR_D3D_Clear(0xFF000000u | (room->backgroundColour & 0xFFFFFF), 1.0f,
                     colourFlag | kClearDepth | kClearStencil);
    }
    Layer_PerformDrawEvent(rect, EVENT_DRAW, DRAW_BEGIN);
    Layer_DrawElements(rect);
    Layer_PerformDrawEvent(rect, EVENT_DRAW, DRAW_END);
}

void Render_Frame() {
    ProfilerScope section(PROFILER_ENGINE, PROFILE_DRAW_ROOM);
    const Size backBuffer = BackBuffer();
    const CullRect whole = Whole(backBuffer);
    const bool appSurface = KeepApplicationSurface(backBuffer);

    GR_D3D_SetViewport(0, 0, backBuffer.width, backBuffer.height);
    ApplyArea(0, 0, whole.right, whole.bottom);
    Frame_SetPortScale(1, 1);

    CRoom* room = Run_GetCurrentRoom();
    // Read before Pre-Draw runs, so an event that changes the room's setting does not affect this
    // frame.
    const bool clearDisplay = room != nullptr && room->clearDisplay;
    // The clear belongs to the first Pre-Draw event that runs. If none ran, the frame clears
    // below: at once without the application surface, or after the surface is unbound, when it may
    // shrink to a depth clear.
    const bool cleared = Layer_PerformDrawEventCheck(whole, EVENT_DRAW, DRAW_PRE, clearDisplay);
    bool deferredClear = false;
    if (clearDisplay && !cleared) {
        if (appSurface)
            deferredClear = true;
        else
            GR_Clear(Frame_WindowColour());
    }
    const AppSurfaceState& app = GR_AppSurface();
    // Remembers whether the push worked, so that the pop below matches a real push.
    const bool bound = appSurface && GR_Surface_PushTarget(0, app.id);

    // Runs before DrawViews, which reads the views' ports and the port scale.
    View_UpdateAll();
    g_FrameDraw.viewSurfaceTexture = nullptr;
    if (room != nullptr && room->viewsEnabled)
        DrawViews(room);
    else
        DrawWholeRoom(room, appSurface, backBuffer);
    if (bound) {
        ClearTimer timer;
        GR_Surface_PopTarget();
    }

    GR_D3D_SetViewport(0, 0, backBuffer.width, backBuffer.height);
    GR_SetViewArea(0, 0, whole.right, whole.bottom, 0);
    const float savedX = g_FrameDraw.portScaleX, savedY = g_FrameDraw.portScaleY;
    Frame_SetPortScale(1, 1);
    if (deferredClear) {
        // With nothing drawn between this clear and the application surface, a surface that writes every
        // pixel leaves none of the window's colour to be seen: only depth and stencil need clearing.
        const bool hidden = appSurface && !Layer_DrawEventMayRun(EVENT_DRAW, DRAW_POST) &&
                            GR_AppSurface_WillHideTarget(whole.right, whole.bottom);
        if (hidden)
            GR_D3D_Clear(0, 1.0f, kClearDepth);
        else
            GR_Clear(Frame_WindowColour());
    }
    Layer_PerformDrawEvent(whole, EVENT_DRAW, DRAW_POST);
    // The pushes made here have been popped by now, so what remains was left by an event. The rest
    // of the frame is dropped: no application surface, GUI or cursor is drawn.
    if (GR_Surface_StackDepth() > 0) {
        Code_RaiseErrorText("Unbalanced surface stack. You MUST use surface_reset_target() for each set.");
        return;
    }
    // The scale from the view drawing is put back for the GUI events and whatever reads it after
    // the frame.
    Frame_SetPortScale(savedX, savedY);
    if (g_LoadedGame.newerLayout) g_DrawDepth = 0;
    // Drawn after Post-Draw, so it lies over what those events drew, and the GUI and cursor follow
    // on top.
    if (appSurface && app.autoDraw)
        GR_AppSurface_Draw(app.id, 0, 0, whole.right, whole.bottom, app.keepAspect, true);
    GuiPass();
    DrawCursor(backBuffer);
    g_RunGlobals.viewCurrent = 0;
}
