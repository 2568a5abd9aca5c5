/*
 * Sorts window events by kind into key, text, mouse, focus, size, close, pointer and device
 * handling. Input goes straight on to the IO_ functions, while size and focus leave their result
 * in the shared g_Window. A resize either starts a display change or, when one is already counting
 * down, marks a sizing operation that Window_EndSizing must finish. Mouse capture depends on
 * presses and releases arriving in pairs, and a touch keeps the same record from down to up.
 */
#include "runner/window/window_proc.h"

#include "base/console/console.h"
#include "base/text/code_point.h"
#include "gfx/display/device_frame.h"
#include "input/input_access.h"
#include "input/input_messages.h"
#include "loader/game_options.h"
#include "platform/window/window.h"
#include "runner/state/pause.h"
#include "runner/state/window_state.h"
#include "runner/window/input_devices.h"
#include "runner/window/message_pump.h"
#include "runner/window/window_commands.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int kBackspace = 8, kTab = 9, kReturn = 13, kEscape = 27;
constexpr int kShift = 16, kControl = 17, kAlt = 18;
constexpr int kF4 = 0x73;
constexpr int kDisplayChangeFrames = 10;
constexpr int kTouchDeviceCount = 10;

void KeyMessage(const WindowEvent& event, bool down) {
    const int modifiers = event.modifiers;
    if (down) {
        if (event.key == kF4 && (modifiers & WINDOW_MOD_ALT) != 0) {
            // Not input: the window system's own handling closes the window.
            WindowEvent close;
            close.kind = WindowEventKind::Close;
            Window_Proc(close);
            return;
        }
        Window_OnKeyDown(event.key, modifiers, event.repeat);
    } else {
        Window_OnKeyUp(event.key, modifiers);
    }
    // The side key follows the general one, so left Control arrives as 17 and then 0xA2, on the
    // press as well as on the release.
    if (event.key == kControl || event.key == kAlt) {
        if (down)
            Window_OnKeyDown(event.sideKey, modifiers, event.repeat);
        else
            Window_OnKeyUp(event.sideKey, modifiers);
    }
    if (!down) return;
    switch (event.key) {
    case kBackspace:
    case kTab:
    case kEscape:
        IO_OnChar(static_cast<uint32_t>(event.key));
        break;
    case kReturn:
        if ((modifiers & WINDOW_MOD_ALT) != 0) {
            // Auto-repeat is skipped, otherwise holding Alt+Return would flip full screen back and
            // forth. With Alt held no character 13 is typed, whatever the option says.
            if (!event.repeat && (g_Options.bits & OPTION_ALT_ENTER_FULLSCREEN) != 0)
                Window_SetFullscreen(!g_Window.fullscreen);
        } else {
            IO_OnChar(kReturn);
        }
        break;
    default:
        break;
    }
}

void TextMessage(const char* text) {
    const char* cursor = text;
    while (*cursor != '\0')
        IO_OnChar(CodePoint_FromUtf8(&cursor));
}

void ButtonDown(const WindowEvent& event) {
    // The capture is taken on the step from 0 to 1 only. A second button raises the count to 2,
    // and releasing one of them leaves 1, so the capture stays.
    if (g_Window.captureCount++ == 0) PlatformWindow_CaptureMouse(true);
    IO_OnMouseDown(event.button, event.x, event.y);
}

void ButtonUp(const WindowEvent& event) {
    if (--g_Window.captureCount <= 0) {
        // A release without a counted press takes 0 to -1. Left there, the next press would
        // compare -1 with 0 and not capture the mouse.
        g_Window.captureCount = 0;
        PlatformWindow_CaptureMouse(false);
    }
    IO_OnMouseUp(event.button, event.x, event.y);
}

// The window-resized flag, the pending size for the graphics (-1: none) and a display change in
// kDisplayChangeFrames frames.
void StartDisplayChange(int32_t width, int32_t height) {
    WindowState& window = g_Window;
    window.resized = true;
    window.pendingWidth = width;
    window.pendingHeight = height;
    GR_D3D_SetPendingWindowSize(width, height);
    window.changeCountdown = kDisplayChangeFrames;
}

void SizeMessage(const WindowEvent& event) {
    WindowState& window = g_Window;
    // The size is stored before any early return, because Window_EndSizing later takes the final
    // size of a drag from these fields.
    window.clientWidth = event.width;
    window.clientHeight = event.height;
    if (window.sizing || window.fullscreen || window.handle == nullptr) return;
    // A size reported while the window system is still switching out of full screen is not the game's.
    if (PlatformWindow_IsFullScreen(window.handle)) return;
    // Full screen is already ruled out above, so this holds only while lastSizeFullscreen is still
    // set: the first windowed size after it is dropped and the next one counts.
    if (window.fullscreen != window.lastSizeFullscreen) {
        window.lastSizeFullscreen = window.fullscreen;
        return;
    }
    // For example, 800 by 600 starts the countdown, 810 by 600 then sets sizing, and 820 by 600
    // only updates the client size.
    if (window.changeCountdown != 0) {
        // The window system reports no start or end of a drag: sizes that keep coming while a change
        // counts down are one sizing operation, whose final size the change then takes.
        window.sizing = true;
        return;
    }
    StartDisplayChange(event.width > 0 ? event.width : -1, event.width > 0 ? event.height : -1);
}

void FocusMessage(bool gained) {
    WindowState& window = g_Window;
    // Keys let go while another window has the focus send no release here, so without clearing
    // they would stay held.
    IO_ClearKeyboard();
    IO_Mouse_ClearDevice(0);
    window.focus = gained;
    if (!gained) Pause_Register();
    if (window.handle == nullptr) return;
    if (!gained) {
        if (window.fullscreen) PlatformWindow_Minimize(window.handle);
        return;
    }
    if (window.fullscreen) PlatformWindow_Restore(window.handle);
    if (window.fullscreen && !PlatformWindow_IsFullScreen(window.handle)) {
        DebugConsole().Output("Trying to reset display as we're not in fullscreen\n");
        window.changeCountdown = kDisplayChangeFrames;
    }
}

// The record of a pointer id, or -1.
int FindPointer(unsigned pointer) {
    // The state is tested as well as the id, because a released record keeps id 0 and would
    // otherwise match a pointer numbered 0.
    for (int i = 0; i < IO_TOUCH_POINT_COUNT; ++i)
        if (g_IOTouchPoints[i].state != 0 && g_IOTouchPoints[i].pointerId == pointer) return i;
    return -1;
}

void SetPointer(int record, int x, int y, uint32_t state, bool down) {
    IOTouchPoint& point = g_IOTouchPoints[record];
    point.x = x;
    point.y = y;
    point.state = state;
    if (record < kTouchDeviceCount) IO_OnTouchDevice(record, x, y, down);
}

} // namespace

bool Window_EndSizing() {
    WindowState& window = g_Window;
    if (!window.sizing) return false;
    // A size that arrives during the new countdown sets the flag again, so one drag can pass
    // through here several times.
    window.sizing = false;
    StartDisplayChange(std::max(window.clientWidth, 1), std::max(window.clientHeight, 1));
    return true;
}

void Window_OnKeyDown(int key, int modifiers, bool repeat) {
    IO_OnKeyDown(key, modifiers, repeat);
}

void Window_OnKeyUp(int key, int modifiers) {
    IO_OnKeyUp(key, modifiers);
}

void Window_PointerDown(unsigned pointer, int x, int y) {
    // The lowest free index wins and doubles as the touch device number, so a new finger can take
    // over record 0 while another finger still holds record 1.
    for (int i = 0; i < IO_TOUCH_POINT_COUNT; ++i) {
        // A free record has its top bit clear.
        if (static_cast<int32_t>(g_IOTouchPoints[i].state) < 0) continue;
        g_IOTouchPoints[i].pointerId = pointer;
        SetPointer(i, x, y, IO_TOUCH_WENT_DOWN, true);
        return;
    }
}

void Window_PointerUpdate(unsigned pointer, int x, int y) {
    const int record = FindPointer(pointer);
    if (record >= 0) SetPointer(record, x, y, IO_TOUCH_MOVED, true);
}

void Window_PointerUp(unsigned pointer, int x, int y) {
    const int record = FindPointer(pointer);
    if (record < 0) return;
    SetPointer(record, x, y, 0, false);
    g_IOTouchPoints[record].pointerId = 0;
}

void Window_Proc(const WindowEvent& event) {
    bool handled = false;
    switch (event.kind) {
    case WindowEventKind::KeyDown:
        KeyMessage(event, true);
        break;
    case WindowEventKind::KeyUp:
        KeyMessage(event, false);
        break;
    case WindowEventKind::Text:
        TextMessage(event.text);
        break;
    case WindowEventKind::MouseMove:
        IO_OnMouseMove(event.x, event.y);
        break;
    case WindowEventKind::MouseDown:
        ButtonDown(event);
        break;
    case WindowEventKind::MouseUp:
        ButtonUp(event);
        break;
    case WindowEventKind::MouseWheel:
        // The amount keeps its sign, so IO_OnWheelDown gets a negative number, and a wheel of 0
        // calls neither.
        if (event.wheel > 0)
            IO_OnWheelUp(event.wheel, &handled);
        else if (event.wheel < 0)
            IO_OnWheelDown(event.wheel, &handled);
        break;
    case WindowEventKind::FocusGained:
        FocusMessage(true);
        break;
    case WindowEventKind::FocusLost:
        FocusMessage(false);
        break;
    case WindowEventKind::Resized:
        SizeMessage(event);
        break;
    case WindowEventKind::Minimized:
    case WindowEventKind::Restored:
    case WindowEventKind::Maximized:
        break;
    case WindowEventKind::Close:
        ReleaseConsole().Output("###game_end###254\n");
        Runner_PostQuit();
        break;
    case WindowEventKind::PointerDown:
        Window_PointerDown(event.pointer, event.x, event.y);
        break;
    case WindowEventKind::PointerMove:
        Window_PointerUpdate(event.pointer, event.x, event.y);
        break;
    case WindowEventKind::PointerUp:
        Window_PointerUp(event.pointer, event.x, event.y);
        break;
    case WindowEventKind::DeviceChange:
        Runner_InputDeviceChange();
        break;
    }
}
