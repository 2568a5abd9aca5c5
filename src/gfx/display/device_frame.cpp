// Device start-up and shut-down, the frame and its present.
#include "gfx/display/device_frame.h"

#include "base/console/console.h"
#include "base/console/loader_console.h"
#include "base/time/timing.h"
#include "gfx/builtin_shaders.h"
#include "gfx/device/device.h"
#include "gfx/device/device_texture.h"
#include "gfx/display/display_state.h"
#include "gfx/draw/draw_state.h"
#include "gfx/draw/render_state_manager.h"
#include "gfx/draw/texture_copy.h"
#include "gfx/draw/vertices.h"
#include "gfx/draw/view_area.h"
#include "gfx/matrix_state.h"
#include "gfx/shader/device_shader.h"
#include "gfx/shader/shader_table.h"
#include "gfx/shader_link.h"
#include "gfx/device/state_objects.h"
#include "gfx/surface/app_surface.h"
#include "gfx/surface/surface.h"
#include "gfx/surface/surface_stack.h"
#include "gfx/texture/texture.h"
#include "gfx/device/texture_stages.h"
#include "gfx/vertex/vertex_batch.h"
#include "gfx/vertex/vertex_buffer.h"
#include "platform/gpu/gpu.h"
#include "platform/window/display_mode.h"
#include "platform/window/window.h"

#include <string>

// Starts and stops the graphics device and carries each frame from its first target to the window,
// with the shared state in g_Display. Start_Frame decides whether the frame is drawn straight into
// the window or into the screen texture; End_Frame flushes it and then either presents or only
// waits. GR_D3D_Present copies the screen texture across when it was used, may wait for the blank,
// and shows the frame unless the wait has already done so. Callbacks into the rest of the program
// come through GR_D3D_SetFrameLink, and GR_D3D_Init must succeed before frames can start.
DisplayState g_Display;

namespace {

DisplayFrameLink g_link;
// -1 equals neither interval used here, 0 or 1, so the first one is passed on to the window
// system.
int g_swapInterval = -1; // the interval last given to the window system
// Message pump passes when the window first shows.
constexpr int kShowPumpPasses = 10;

// The three link readers fall back when no callback is set: rate 60, swap interval 1 and countdown
// 0, which lets the wait run.
int LinkRate() {
    return g_link.targetFrameRate != nullptr ? g_link.targetFrameRate() : 60;
}

int LinkSwapInterval() {
    return g_link.swapInterval != nullptr ? g_link.swapInterval() : 1;
}

int LinkCountdown() {
    return g_link.displayResetCountdown != nullptr ? g_link.displayResetCountdown() : 0;
}

void SetSwapInterval(int interval) {
    if (interval == g_swapInterval) return;
    g_swapInterval = interval;
    Gpu_SetSwapInterval(interval);
}

// What the vertical-blank wait may do and did: only a frame that is presented can be waited on.
struct WaitContext {
    // False for a bare wait, where no frame may be shown; WaitForVBlank sets the other flag so
    // that the present is not repeated.
    bool mayPresent = true;
    bool presented = false;
};

int64_t Now(void*) {
    return Timing_GetMicroseconds();
}

void Sleep(void*, int64_t micros) {
    if (g_link.sleepWithin != nullptr)
        g_link.sleepWithin(micros);
    else
        Timing_Sleep(micros, true);
}

// The window system's vertical-blank wait: a present with a swap interval of 1 blocks until the blank,
// so the wait shows the frame and the present that follows does not show it again.
bool WaitForVBlank(void* user) {
    if (PlatformDisplay_OfWindow(g_Display.window) < 0) return false;
    // Without a frame to show there is no blank to wait for: the wait is empty.
    if (!static_cast<WaitContext*>(user)->mayPresent) return true;
    SetSwapInterval(1);
    Gpu_Present(g_Display.window);
    static_cast<WaitContext*>(user)->presented = true;
    return true;
}

// The link is asked afresh on each wait, so a changed rate or interval counts from the next one.
bool WaitVsync(WaitContext* context) {
    const VsyncInputs inputs{g_Display.refreshRate, LinkRate(), LinkSwapInterval(), LinkCountdown()};
    const VsyncEnvironment environment{Now, Sleep, WaitForVBlank, context};
    return GR_D3D_WaitVsyncWith(&g_Display.vsyncTiming, inputs, environment);
}

} // namespace

void GR_D3D_BlitFrameTarget() {
    DeviceTexture* frameTarget = GR_D3D_ScreenTexture();
    if (frameTarget == nullptr) return;
    GR_Batch_Flush();
    // A full target stack is left as it is: the frame is not shown rather than drawn over the targets
    // of the level on top.
    if (!GR_D3D_PushRenderTarget()) return;
    // Shader, matrices and viewport are put back before returning, since later drawing goes on
    // with them. The stage textures are not: Start_Frame resets them for the next frame.
    void* shader = UserShader_Get();
    UserShader_Select(nullptr);
    // Null clears slot 0 and the depth entry of the copied level, while the level below keeps the
    // frame's own targets for the pop.
    GR_D3D_SetRenderTarget(0, nullptr);
    for (int stage = 0; stage < 4; ++stage)
        GR_D3D_SetTexture(stage, nullptr);
    Matrix4 saved[3];
    const Matrix4 identity = Matrix_Identity();
    for (int type : {MATRIX_WORLD, MATRIX_VIEW, MATRIX_PROJECTION}) {
        GR_Matrix_Get(type, &saved[type]);
        GR_Matrix_Set(type, identity);
    }
    // State 12 changes before the block is saved, so the restore cannot bring back its earlier
    // value; it is set to 1 by hand afterwards.
    GR_D3D_SetRenderState(12, 0);
    GR_D3D_SaveRenderStateBlock();
    GR_D3D_SetRenderState(24, 15);
    GR_D3D_SetRenderState(5, 0);
    GR_D3D_SetRenderState(8, 0);
    GR_D3D_SetRenderState(1, 0);
    GR_D3D_SetRenderState(13, 0);
    const GraphicsDeviceState& device = GR_D3D_GetDeviceState();
    const int viewport[4] = {device.viewport[0], device.viewport[1], device.viewport[2], device.viewport[3]};
    GR_D3D_SetViewportScissor(0, 0, g_Display.windowWidth, g_Display.windowHeight);
    // Only the used corner of the target is shown: a 1280 x 720 back buffer in a 1920 x 1080
    // target gives u and v of about 0.667.
    const float u = static_cast<float>(g_Display.backBufferWidth) / static_cast<float>(frameTarget->width);
    const float v = static_cast<float>(g_Display.backBufferHeight) / static_cast<float>(frameTarget->height);
    // Clip space straight through: the frame at the window's own size is a plain copy.
    const bool copied = GR_Texture_CopyAsQuad(frameTarget, g_Display.backBufferWidth,
                                              g_Display.backBufferHeight, -1.0f, 1.0f, 1.0f, -1.0f, 0.0f);
    // The quad is the fallback when the copy is not made: four vertices of 24 bytes, 96 in all. If
    // no memory comes back nothing is drawn, but the state below is still restored.
    auto* strip =
        copied ? nullptr
               : static_cast<TexturedVertex*>(GR_Batch_AllocVertices(PR_TRIANGLESTRIP, frameTarget, 24, 4));
    if (strip != nullptr) {
        // Clip space has y upwards and the texture has v downwards, so the bottom corners at y -1
        // take v and the top ones take 0.
        strip[0] = {0.0f, v, 0xffffffff, -1.0f, -1.0f, 0.0f};
        strip[1] = {0.0f, 0.0f, 0xffffffff, -1.0f, 1.0f, 0.0f};
        strip[2] = {u, v, 0xffffffff, 1.0f, -1.0f, 0.0f};
        strip[3] = {u, 0.0f, 0xffffffff, 1.0f, 1.0f, 0.0f};
    }
    // Must come before the matrices and states go back, or the waiting quad would be drawn with
    // the wrong ones.
    GR_Batch_Flush();
    for (int type : {MATRIX_WORLD, MATRIX_VIEW, MATRIX_PROJECTION})
        GR_Matrix_Set(type, saved[type]);
    GR_D3D_RestoreRenderStateBlock();
    GR_D3D_SetRenderState(12, 1);
    GR_D3D_PopRenderTarget();
    GR_D3D_SetViewportScissor(viewport[0], viewport[1], viewport[2], viewport[3]);
    UserShader_Select(shader);
}

namespace {

// The refresh rate of the window's display; a move to another display starts the vsync timing afresh.
void MeasureRefreshRate() {
    const float rate = PlatformDisplay_RefreshRate(g_Display.window);
    if (rate > 0.0f) g_Display.refreshRate = rate;
    const int display = PlatformDisplay_OfWindow(g_Display.window);
    if (display != g_Display.lastDisplay) {
        g_Display.lastDisplay = display;
        // Sleep timing that was chosen on the old display is dropped too, so the new display is
        // tried with the real blank again.
        g_Display.vsyncTiming.sleepTiming = false;
        GR_D3D_ResetVsyncRing(&g_Display.vsyncTiming);
    }
}

// A limit of 0 or less means none: Limit(1920, 1280) is 1280, Limit(1920, 0) stays 1920.
int Limit(int value, int limit) {
    return limit > 0 && value > limit ? limit : value;
}

} // namespace

void GR_D3D_SetFrameLink(const DisplayFrameLink& link) {
    g_link = link;
}

const DisplayFrameLink& Display_Link() {
    return g_link;
}

void Display_RecreateFrameTarget() {
    GR_D3D_RecreateScreenTexture(g_Display.frameTargetWidth, g_Display.frameTargetHeight);
}

void Display_ResizeSwapChain(int width, int height) {
    g_Display.windowWidth = width;
    g_Display.windowHeight = height;
    g_Display.pendingWidth = g_Display.pendingHeight = -1;
    GR_D3D_SetWindowFrameSize(width, height);
}

bool GR_D3D_Init(PlatformWindow* window, int width, int height, uint32_t flags) {
    DisplayState& d = g_Display;
    d.window = window;
    d.flags = flags;
    d.showAtPresent = true;
    int desktopWidth = width, desktopHeight = height;
    PlatformDisplay_DesktopSize(window, &desktopWidth, &desktopHeight);
    d.displayWidth = desktopWidth, d.displayHeight = desktopHeight;
    // A size set earlier through GR_D3D_SetFrameTargetSize is kept; otherwise the target takes the
    // desktop's. The back buffer is then limited to it, so a request 2560 wide with a target 1920
    // wide gives 1920.
    if (d.frameTargetWidth <= 0 || d.frameTargetHeight <= 0)
        d.frameTargetWidth = desktopWidth, d.frameTargetHeight = desktopHeight;
    d.backBufferWidth = Limit(width, d.frameTargetWidth);
    d.backBufferHeight = Limit(height, d.frameTargetHeight);
    d.fullScreenWanted = (flags & DISPLAY_FULLSCREEN) != 0;
    if (d.fullScreenWanted) {
        d.storedWidth = width, d.storedHeight = height;
        d.frameTargetWidth = desktopWidth, d.frameTargetHeight = desktopHeight;
        d.fullScreenAchieved = PlatformWindow_SetFullScreen(window, true);
        d.baseWidth = width, d.baseHeight = height;
    } else
        PlatformWindow_GetClientSize(window, &d.baseWidth, &d.baseHeight);
    d.msaaLevel = 0;
    d.screenRead = false;
    d.vsync = (flags & DISPLAY_VSYNC) != 0;
    d.interpolate = (flags & DISPLAY_INTERPOLATE) != 0;
    GR_AppSurface().keepAspect = (flags & DISPLAY_KEEP_ASPECT) != 0;

    std::string error;
    if (!Gpu_Init(window, &error)) {
        ReleaseConsole().Output("%s\n", error.c_str());
        GR_D3D_CheckResult(kDeviceFailed, "Gpu_Init", __FILE__, __LINE__);
        return false;
    }
    LoaderConsole().Output("DirectX11: Using hardware device\n");
    int clientWidth = width, clientHeight = height;
    PlatformWindow_GetClientSize(window, &clientWidth, &clientHeight);
    d.windowWidth = clientWidth, d.windowHeight = clientHeight;
    GR_D3D_DeviceCreated(clientWidth, clientHeight);
    GR_D3D_SetMaxTextureSize();
    GR_D3D_CreateBuiltinShaders();
    DeviceShader_RecreateAll();
    Shader_CreateDeviceShaders();
    GR_D3D_CreateDefaultTextures(d.frameTargetWidth, d.frameTargetHeight);
    // All bits are set, so nothing recorded before counts as already sent to the new device.
    StateManagerM_MarkDirty(0xffffffff);

    GR_Matrix_Set(MATRIX_WORLD, Matrix_Identity());
    GR_Texture_FreeTable();
    RenderStateManager::SetDefaults();
    GR_D3D_SetDefaultTargets();
    GR_D3D_Clear(0, 1.0f, 7);
    GR_Batch_Flush();
    GR_D3D_SetViewportScissor(0, 0, d.windowWidth, d.windowHeight);
    GR_SetViewArea(0, 0, static_cast<float>(d.windowWidth), static_cast<float>(d.windowHeight), 0);
    GR_Draw_CreateWhiteTexture();
    return true;
}

void Graphics_Shutdown() {
    // The window closes next: nothing may read or present into it, and no frame is drawn into it any more.
    g_Display.window = nullptr;
    g_Display.frameInWindow = false;
    if (!GR_D3D_HasDevice()) return;
    GR_Batch_Flush();
    GR_Draw_ReleaseWhiteTexture();
    // Every target comes off first: a surface still set (a game that ended with its stack unbalanced,
    // perhaps the same surface twice) would refuse to be freed.
    GR_Surface_ResetStack();
    while (GR_D3D_RenderTargetTop() > 0)
        GR_D3D_PopRenderTarget();
    GR_D3D_SetRenderTarget(0, nullptr);
    GR_Surface_FreeAll();
    VertexBuilder_FreeAll();
    GR_D3D_FreeDefaultTextures();
    GR_Texture_FlushAll(true);
    GR_Batch_ReleaseDeviceObjects();
    GR_Batch_FreeVertexMemory();
    DeviceShader_ReleaseAll();
    StateManagerM_ReleaseAll();
    GR_D3D_DeviceReleased();
    Gpu_Shutdown();
    // A later device has been told no interval yet, so the remembered one must not suppress the
    // first call.
    g_swapInterval = -1;
    g_Display.frameBegun = false;
}

// Drawing straight into the window leaves no step at which to scale, so the sizes must match: a
// 1280 x 720 back buffer qualifies in a window of that size, but in a 1920 x 1080 window it goes
// through the screen texture and the blit stretches it.
bool Display_FrameFitsWindow() {
    const DisplayState& d = g_Display;
    return !d.screenRead && d.backBufferWidth == d.windowWidth && d.backBufferHeight == d.windowHeight &&
           GR_AppSurface_WillCoverBackBuffer();
}

bool Display_FrameInWindow() {
    return g_Display.frameInWindow;
}

void Display_NoteScreenRead() {
    // A frame already begun keeps the target it has; the flag counts from the next Start_Frame,
    // and GR_D3D_Init clears it.
    g_Display.screenRead = true;
}

bool Display_ReadWindow(int* width, int* height, std::vector<uint8_t>* rgba) {
    if (!GR_D3D_HasDevice() || g_Display.window == nullptr) return false;
    Gpu_ReadFrame(g_Display.window, width, height, rgba);
    return !rgba->empty();
}

bool Start_Frame() {
    if (!GR_D3D_HasDevice()) return false;
    DisplayState& d = g_Display;
    if (d.frameBegun) return true;
    d.presenting = false;
    ++d.frameCount;
    GR_D3D_ResetTextureStages();
    d.parity = !d.parity;
    // Decided once per frame: GR_D3D_Present reads the same flag to know whether a copy to the
    // window is needed.
    d.frameInWindow = Display_FrameFitsWindow();
    GR_D3D_SetRenderTarget(0, d.frameInWindow ? nullptr : GR_D3D_ScreenTexture());
    d.frameBegun = true;
    return true;
}

// Ending without a present still waits, so the loop keeps its pace while nothing is shown. The
// flush is skipped when no frame was begun, but the present or the wait still runs.
bool End_Frame(bool present) {
    if (!GR_D3D_HasDevice()) return false;
    DisplayState& d = g_Display;
    if (d.frameBegun) {
        GR_Batch_Flush();
        GR_Batch_EndFrame();
        d.frameBegun = false;
    }
    if (present) {
        const int64_t start = Timing_GetMicroseconds();
        GR_D3D_Present();
        // The vsync wait is taken out: 16000 microseconds in all with 14000 of them waited leaves
        // 2000.
        d.lastPresentTime = Timing_GetMicroseconds() - start - d.lastVsyncWait;
    } else {
        GR_D3D_WaitVsync();
        d.lastPresentTime = 0;
    }
    return true;
}

void GR_D3D_Present() {
    DisplayState& d = g_Display;
    d.presenting = true;
    if (d.showAtPresent) {
        // The window appears with its first frame, brought to the front with the input focus; the
        // window system gets a few passes of the message pump to map it (one for a borderless window).
        d.showAtPresent = false;
        if (d.window != nullptr) PlatformWindow_BringToFront(d.window);
        const int passes = (d.flags & DISPLAY_BORDERLESS) != 0 ? 1 : kShowPumpPasses;
        for (int pass = 0; pass < passes && g_link.pumpMessages != nullptr; ++pass)
            g_link.pumpMessages();
    }
    if (!d.frameInWindow) GR_D3D_BlitFrameTarget();
    WaitContext context;
    int interval = 0;
    d.lastVsyncWait = 0;
    // A countdown of exactly 1 skips the wait and leaves the interval at 0, so the present is not
    // held back.
    if (LinkCountdown() != 1) {
        const bool sleepTiming =
            (g_link.sleepTimingChosen != nullptr && g_link.sleepTimingChosen()) || d.vsyncTiming.sleepTiming;
        if (!sleepTiming) {
            const int64_t start = Timing_GetMicroseconds();
            const bool unreliable = WaitVsync(&context);
            d.lastVsyncWait = Timing_GetMicroseconds() - start;
            // Interval 0 is chosen only when the wait was reported unreliable and the linked swap
            // interval is 0; a reliable wait gives 1 whatever the link says.
            interval = !unreliable || LinkSwapInterval() != 0 ? 1 : 0;
        } else {
            // Sleep timing does no wait here, so the vsync setting alone decides whether the
            // present blocks.
            interval = d.vsync ? 1 : 0;
        }
    }
    if (!context.presented) {
        SetSwapInterval(interval);
        Gpu_Present(d.window);
    }
    MeasureRefreshRate();
}

bool GR_D3D_WaitVsync() {
    WaitContext context;
    // With no frame to show, WaitForVBlank returns without presenting. The time spent is not
    // stored in g_Display.lastVsyncWait.
    context.mayPresent = false;
    return WaitVsync(&context);
}

void GR_D3D_SetPendingWindowSize(int width, int height) {
    g_Display.pendingWidth = width;
    g_Display.pendingHeight = height;
}

void GR_D3D_SetBackBufferSize(int width, int height) {
    DisplayState& d = g_Display;
    // Limited before the comparison, so asking for 2560 again with a target 1920 wide is seen as
    // no change. Without a device the size is only remembered.
    width = Limit(width, d.frameTargetWidth);
    height = Limit(height, d.frameTargetHeight);
    if (width == d.backBufferWidth && height == d.backBufferHeight) return;
    d.backBufferWidth = width;
    d.backBufferHeight = height;
    if (!GR_D3D_HasDevice()) return;
    GR_Batch_Flush();
    GR_D3D_SetViewportScissor(0, 0, width, height);
    GR_SetViewArea(0, 0, static_cast<float>(width), static_cast<float>(height), 0);
}

void GR_D3D_GetBackBufferSize(int* width, int* height) {
    *width = g_Display.backBufferWidth;
    *height = g_Display.backBufferHeight;
}

void GR_D3D_GetWindowSize(int* width, int* height) {
    *width = g_Display.windowWidth;
    *height = g_Display.windowHeight;
}

void GR_D3D_SetViewport(int x, int y, int width, int height) {
    GR_Batch_Flush();
    GR_D3D_SetViewportScissor(x, y, width, height);
}

void GR_D3D_SetDefaultTargets() {
    if (!GR_D3D_HasDevice()) return;
    // The reset comes first so that it does not undo the settings after it, and ApplyAll comes
    // last so that it covers them.
    GR_D3D_ResetRenderStateBlock();
    RenderStateManager::SetRenderState(12, 1);
    GR_D3D_SetTexture(0, nullptr);
    GR_D3D_SetTexInterpolation(g_Display.interpolate);
    GR_Batch_Flush();
    RenderStateManager::ApplyAll();
}

void GR_D3D_SetAntialias(int level) {
    g_Display.msaaLevel = GR_D3D_IsMultisampleLevel(level) ? level : 0;
}

void GR_D3D_SetVsync(bool on) {
    g_Display.vsync = on;
}

void GR_D3D_SetFullScreen(bool on) {
    g_Display.fullScreenWanted = on;
}

// Only stores the size; the screen texture keeps its old one until Display_RecreateFrameTarget
// runs.
void GR_D3D_SetFrameTargetSize(int width, int height) {
    g_Display.frameTargetWidth = width;
    g_Display.frameTargetHeight = height;
}

int GR_D3D_GetFrameTargetWidth() {
    return g_Display.frameTargetWidth;
}

int GR_D3D_GetFrameTargetHeight() {
    return g_Display.frameTargetHeight;
}

int Display_GetWidth() {
    return g_Display.displayWidth;
}

int Display_GetHeight() {
    return g_Display.displayHeight;
}

int Display_GetMouseX() {
    int x = 0, y = 0;
    PlatformMouse_GetDesktopPosition(&x, &y);
    return x;
}

int Display_GetMouseY() {
    int x = 0, y = 0;
    PlatformMouse_GetDesktopPosition(&x, &y);
    return y;
}

void Display_SetMouse(int x, int y) {
    // With no callback linked the pointer is moved regardless; with one, only while the window is
    // active.
    if (g_link.windowActive != nullptr && !g_link.windowActive(g_Display.window)) return;
    PlatformMouse_SetDesktopPosition(x, y);
}

float GR_D3D_GetRefreshRate() {
    return g_Display.refreshRate;
}

bool GR_D3D_SleepTimingFallback() {
    return g_Display.vsyncTiming.sleepTiming;
}

int64_t GR_D3D_FrameCount() {
    return g_Display.frameCount;
}

int64_t GR_D3D_LastVsyncWait() {
    return g_Display.lastVsyncWait;
}

// In microseconds, without the vsync wait; 0 after a frame that ended without a present.
int64_t GR_D3D_LastPresentTime() {
    return g_Display.lastPresentTime;
}
