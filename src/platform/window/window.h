// The main window: one top-level window per process with an OpenGL 3.3 core context made current on
// the calling (main) thread. Window-system events are translated into the engine's own event records
// and queued; the engine drains the queue with PlatformWindow_NextEvent.
//
// Works on a real display, under Xvfb, and with no display at all: when the video system cannot start
// and no driver was chosen through SDL_VIDEODRIVER, the window falls back to the offscreen driver.
#pragma once

#include <string>

struct PlatformWindow;

enum class WindowEventKind {
    KeyDown,     // key, sideKey, modifiers, repeat
    KeyUp,       // key, sideKey, modifiers
    Text,        // text: the UTF-8 characters typed
    MouseMove,   // x, y
    MouseDown,   // button, x, y
    MouseUp,     // button, x, y
    MouseWheel,  // wheel (> 0 away from the user), x, y of the last known mouse position
    FocusGained, //
    FocusLost,   //
    Resized,     // width, height: the new client size
    Minimized,   // the window was minimised
    Restored,    // the window was restored from minimised or maximised
    Maximized,   // the window was maximised
    Close,       // the user or the system asks the window (and the game) to close
    PointerDown, // pointer, x, y: a finger touched the window
    PointerMove, // pointer, x, y: a finger moved
    PointerUp,   // pointer, x, y: a finger left the window
    DeviceChange, // a joystick or gamepad arrived or left
};

// Key codes are the engine's virtual key numbers: 'A'..'Z' for letters, '0'..'9' for digits, 16/17/18
// for Shift/Control/Alt, 37..40 for the arrow keys, 112.. for F1.., and so on.
enum WindowModifier { WINDOW_MOD_SHIFT = 1, WINDOW_MOD_ALT = 2, WINDOW_MOD_CONTROL = 4 };

struct WindowEvent {
    WindowEventKind kind = WindowEventKind::Close;
    int key = 0;       // virtual key number
    int sideKey = 0;   // for Shift, Control, Alt: the left (0xA0/0xA2/0xA4) or right (+1) key, else 0
    int modifiers = 0; // WindowModifier bits held once this event is applied, kept from key events
    bool repeat = false;
    char text[32] = {};
    int x = 0, y = 0; // client coordinates
    int button = 0;   // 1 left, 2 right, 3 middle, 4 and 5 the side buttons
    int wheel = 0;
    int width = 0, height = 0;
    unsigned pointer = 0; // the finger's id (its low 32 bits)
};

// Where and how the window opens: the client area's top-left on the desktop (centred on the primary
// display when not given), without a frame, resizable by the user.
struct PlatformWindowPlacement {
    bool positioned = false;
    int x = 0, y = 0;
    bool borderless = false;
    bool resizable = false;
    bool hidden = false; // opened hidden: shown later with PlatformWindow_SetVisible or _BringToFront
};

// Opens the window, centred, with the given client size and caption. Null on failure, with the reason in
// *error. The window owns its GL context; close it with PlatformWindow_Close. The first open starts the
// video system and loads the GL driver; both stay for the rest of the process.
[[nodiscard]] PlatformWindow* PlatformWindow_Open(const char* title, int width, int height, std::string* error,
                                    const PlatformWindowPlacement& placement = {});
void PlatformWindow_Close(PlatformWindow* window);

// Reads every pending window-system event into the window's queue.
void PlatformWindow_PumpEvents(PlatformWindow* window);
// Takes the oldest queued event; false when the queue is empty.
bool PlatformWindow_NextEvent(PlatformWindow* window, WindowEvent* event);

void PlatformWindow_SetCaption(PlatformWindow* window, const char* caption);
void PlatformWindow_GetClientSize(const PlatformWindow* window, int* width, int* height);
// Switches between desktop-sized full screen and the window; false when the window system refuses.
bool PlatformWindow_SetFullScreen(PlatformWindow* window, bool fullScreen);
bool PlatformWindow_IsFullScreen(const PlatformWindow* window);

// The client area's top-left on the desktop; moving it keeps the size.
void PlatformWindow_GetClientPosition(const PlatformWindow* window, int* x, int* y);
void PlatformWindow_SetClientPosition(PlatformWindow* window, int x, int y);
// Resizes the client area; the top-left stays.
void PlatformWindow_SetClientSize(PlatformWindow* window, int width, int height);
// The frame around the client area (title bar and borders) in pixels; 0 where the window system does
// not say (no frame, or no window manager).
void PlatformWindow_GetFrame(const PlatformWindow* window, int* top, int* left, int* bottom, int* right);
// The smallest and largest client size the user may resize the window to; 0 leaves a side unlimited.
void PlatformWindow_SetSizeLimits(PlatformWindow* window, int minWidth, int minHeight, int maxWidth,
                                  int maxHeight);
// The window flags the window system keeps: shown or hidden, the frame (title bar and borders) drawn or
// not, kept above other windows, resizable by the user.
void PlatformWindow_SetVisible(PlatformWindow* window, bool visible);
void PlatformWindow_SetBordered(PlatformWindow* window, bool bordered);
void PlatformWindow_SetAlwaysOnTop(PlatformWindow* window, bool onTop);
void PlatformWindow_SetResizable(PlatformWindow* window, bool resizable);
void PlatformWindow_Minimize(PlatformWindow* window);
void PlatformWindow_Restore(PlatformWindow* window);
// Shows the window, brings it in front of the others and gives it the input focus.
void PlatformWindow_BringToFront(PlatformWindow* window);
// Whether the window has the keyboard focus.
bool PlatformWindow_HasFocus(const PlatformWindow* window);
// Moves the pointer to the client position.
void PlatformWindow_WarpMouse(PlatformWindow* window, int x, int y);
// Keeps (or stops keeping) the mouse reported to the window while it is outside. Advisory.
void PlatformWindow_CaptureMouse(bool capture);

// The pointer shapes of the window system, and none (the pointer hidden over the window).
enum class PlatformCursor {
    Arrow,
    None,
    Cross,
    IBeam,
    SizeNESW,
    SizeNS,
    SizeNWSE,
    SizeWE,
    UpArrow,
    Wait,
    Hand,
    No,
    AppStarting,
    Help,
    SizeAll,
};
// Sets the pointer shape over the main window; the shapes are made once and kept.
void PlatformWindow_SetCursor(PlatformCursor cursor);

// A rectangle on the desktop.
struct PlatformRect {
    int left, top, right, bottom;
};
// The displays of the desktop in the window system's order, the primary display first; starts the
// video system when needed. Empty when there is none.
int PlatformDisplay_Count();
[[nodiscard]] bool PlatformDisplay_GetBounds(int index, PlatformRect* bounds);

// A modal message box, owned by no window, with the buttons in the given order. Line ends may be
// "\r\n" or "\n". Answers the index of the button pressed, -1 when the box was closed without one,
// or -2 when no box can be shown (no display, or the offscreen or dummy video driver).
int PlatformWindow_ShowMessageBox(const char* title, const char* text, const char* const* buttons, int count);
// Puts the text on the clipboard; false when there is no clipboard (the video system is not started).
bool PlatformWindow_SetClipboardText(const char* text);
