// The drawing device on the main window, its frame and its present. The gpu layer's GL 3.3 context on
// the window (src/platform/gpu/gpu.h) stands in for the device and the swap chain: the window frame is the
// back buffer and its size follows the window.
//
// A frame draws into the frame target (the screen texture of texture_stages.h), a render target of the
// frame-target size; the present copies its back-buffer-sized corner onto the window frame and shows it,
// with vertical-blank timing that falls back to sleep-based timing (vsync_timing.h). When that copy would
// map one to one (the back buffer is the window's size) and the frame ends by drawing the application
// surface opaque over the whole back buffer, nothing the frame target carries over from earlier frames
// can show: such a frame draws straight into the window frame and the copy is left out. Once the game has
// read the frame back (screen_save, draw_getpixel), frames keep the frame target, which holds the last
// frame between frames; the window frame does not.
//
// Sizes: the window size is the window frame's (the swap chain's); the back-buffer size is the drawing
// size, at most the frame-target size; the frame-target size is the display's desktop size when the
// device starts, the windowed base size after a display reset in a window, the display size in full
// screen. All 640 x 480 until set. Main thread only.
//
// The runner calls: GR_D3D_Init once the window is open, Start_Frame before drawing, End_Frame (true to
// present) after it, GR_Window_ApplyPendingSize while a display reset counts down and GR_D3D_ResetDisplay
// when it is due, and Graphics_Shutdown before the window closes; it installs the frame link.
#pragma once

#include <cstdint>
#include <vector>

struct PlatformWindow;

// What the present reads of the frame and the window. Without a link: rate 60, swap interval 1, vsync
// timing, no reset due, the sleep budget slept; the window's size changed directly and the window always
// active.
struct DisplayFrameLink {
    int (*targetFrameRate)() = nullptr;    // the room speed or the game clock's rate
    int (*swapInterval)() = nullptr;       // whole refreshes per frame chosen by the pacing; 0 for none
    bool (*sleepTimingChosen)() = nullptr; // display_set_timing_method chose sleep timing
    int (*displayResetCountdown)() = nullptr;
    void (*sleepWithin)(int64_t micros) = nullptr; // deferred deletions within the budget, then sleep
    void (*setClientSize)(PlatformWindow* window, int width, int height) = nullptr;
    bool (*windowActive)(PlatformWindow* window) = nullptr;
    void (*pumpMessages)() = nullptr; // one pass of the message pump
};
void GR_D3D_SetFrameLink(const DisplayFrameLink& link);

// Window flags given to GR_D3D_Init.
enum : uint32_t {
    DISPLAY_FULLSCREEN = 0x1,
    DISPLAY_VSYNC = 0x2,
    DISPLAY_INTERPOLATE = 0x8,
    DISPLAY_KEEP_ASPECT = 0x10,
    DISPLAY_BORDERLESS = 0x4000,
};

// Starts the device on the window with a back buffer of width x height (limited to the frame-target
// size): the gpu layer, the built-in shaders, the default textures and the frame target, the render
// states' defaults and default targets, the view area over the window and the white texture. False, with
// the failure logged, when the device cannot start.
[[nodiscard]] bool GR_D3D_Init(PlatformWindow* window, int width, int height, uint32_t flags);
// Releases the white texture and every device object, then the device, and lets go of the window.
void Graphics_Shutdown();

// Begins a frame: the texture stages back to the default texture and the frame target bound as render
// target 0. False without a device.
bool Start_Frame();
// Ends the frame: submits the batch and ends the batcher's frame; then presents (present) or only keeps
// the vertical-blank timing going. False without a device.
bool End_Frame(bool present);
// Whether the frame about to begin can be drawn straight into the window frame (see above).
bool Display_FrameFitsWindow();
// Whether the frame being drawn (or last drawn) goes straight into the window frame.
bool Display_FrameInWindow();
// Notes that the game read the frame back; later frames keep the frame target.
void Display_NoteScreenRead();
// The window frame as drawn so far: width x height pixels of four bytes, red first, the top row first.
bool Display_ReadWindow(int* width, int* height, std::vector<uint8_t>* rgba);
// Copies the frame target onto the window frame (unless the frame was drawn there), waits or sleeps as the
// timing says, and shows it. The first present after GR_D3D_Init also shows the window (brought to the
// front) and pumps the messages ten times, once for a borderless window (flag 0x4000).
void GR_D3D_Present();
// The copy alone: the frame target's back-buffer-sized corner over the whole window frame, with identity
// matrices and the states of a plain copy, all put back afterwards. Nothing when the render-target
// stack is full (it has no level left for the window frame).
void GR_D3D_BlitFrameTarget();
// The vertical-blank wait of this frame (vsync_timing.h) on the window's display.
bool GR_D3D_WaitVsync();

// Display reset (a resize counted down, or display_reset): every surface freed, the anti-aliasing level
// taken as the sample count of render targets, the display mode applied ("Resizing window..." and the
// window centred on its display when its size changes; a window of unchanged size keeps its place and
// the frame target its size), the targets cleared and every render state written again.
void GR_D3D_ResetDisplay();
// In a window (not full screen) with a pending size: the window and the back buffer take it.
void GR_Window_ApplyPendingSize();
// The client size the window was resized to (the window procedure sets it with the countdown).
void GR_D3D_SetPendingWindowSize(int width, int height);

// Limited to the frame-target size; when it changes, the viewport and the view area follow.
void GR_D3D_SetBackBufferSize(int width, int height);
void GR_D3D_GetBackBufferSize(int* width, int* height);
void GR_D3D_GetWindowSize(int* width, int* height);
// Submits the batch, then sets the device viewport and scissor.
void GR_D3D_SetViewport(int x, int y, int width, int height);
// The device layer's states reset, blending on, stage 0 empty, texture interpolation as the game asks,
// and every render state written.
void GR_D3D_SetDefaultTargets();
// display_reset: an anti-aliasing level is kept only when it is one of the counts the device offers
// (GR_D3D_IsMultisampleLevel), else 0; the vsync flag as given. Both take effect at the display reset,
// which makes the frame target and later render targets with that many samples.
void GR_D3D_SetAntialias(int level);
void GR_D3D_SetVsync(bool on);
// The full screen wanted, applied at the next display reset.
void GR_D3D_SetFullScreen(bool on);

void GR_D3D_SetFrameTargetSize(int width, int height);
int GR_D3D_GetFrameTargetWidth();
int GR_D3D_GetFrameTargetHeight();
int Display_GetWidth();
int Display_GetHeight();
// The pointer on the desktop; it is moved only while the window is active.
int Display_GetMouseX();
int Display_GetMouseY();
void Display_SetMouse(int x, int y);

// The display's refresh rate (60 until measured) and whether the timing fell back to sleeping.
float GR_D3D_GetRefreshRate();
bool GR_D3D_SleepTimingFallback();
// Frames begun since start, and the duration of the last present's vertical-blank wait and of the present
// itself (µs).
int64_t GR_D3D_FrameCount();
int64_t GR_D3D_LastVsyncWait();
int64_t GR_D3D_LastPresentTime();

// A failed device call: nothing for a success (result >= 0) or once the device was lost. Otherwise
// "Win32 function failed: HRESULT: 0x%x\n\nCall: %s at line %d in file %s" (the file's name only), once
// for each call, result and place, goes to the release console and, unless headless, a message box (the
// game goes on when it is closed); a lost device adds "\nDevice lost - reason: 0x%x\n", goes to the debug
// console only and keeps every later failure quiet.
void GR_D3D_CheckResult(int32_t result, const char* call, const char* file, int line);
constexpr int32_t kDeviceRemoved = static_cast<int32_t>(0x887A0005u);
constexpr int32_t kDeviceFailed = static_cast<int32_t>(0x80004005u);
bool GR_D3D_DeviceLost();
// A new device is not lost: device creation clears the flag, and failures are reported again.
void GR_D3D_ClearDeviceLost();
