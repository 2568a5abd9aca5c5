// SDL events to the engine's window event records. Keyboard and mouse-position state is kept from the
// events themselves, so injected events behave like real ones.
#include "platform/window/window_sdl.h"

#include "platform/window/platform_keyboard.h"

#include <cstring>

namespace {

// SDL numbers the middle button 2 and the right one 3, the engine the other way round, so the
// value can't be passed through. 0 means the engine has no such button, and TranslateButton drops
// the event.
int ButtonFromSdl(Uint8 button) {
    switch (button) {
    case SDL_BUTTON_LEFT:
        return 1;
    case SDL_BUTTON_RIGHT:
        return 2;
    case SDL_BUTTON_MIDDLE:
        return 3;
    case SDL_BUTTON_X1:
        return 4;
    case SDL_BUTTON_X2:
        return 5;
    default:
        return 0;
    }
}

// Gives a key record its shared number in key and, for Shift, Control and Alt, its left or right
// number in sideKey. Right Shift, for example, gives 16 and 0xA1. A symbol without an engine
// number changes no keyboard state and adds no record.
void TranslateKey(PlatformWindow* window, const SDL_KeyboardEvent& key, bool down) {
    WindowEvent out;
    out.key = PlatformWindow_KeyFromSdl(key.keysym.sym, &out.sideKey);
    if (out.key == 0) return;
    // Must come before the modifiers are read below, so that the record of a Shift press already
    // counts that Shift as held.
    PlatformKeyboard_NoteKey(out.key, out.sideKey, down, (key.keysym.mod & KMOD_NUM) != 0);
    out.kind = down ? WindowEventKind::KeyDown : WindowEventKind::KeyUp;
    out.modifiers = PlatformKeyboard_Modifiers();
    out.repeat = down && key.repeat != 0;
    window->queue.push_back(out);
}

void TranslateButton(PlatformWindow* window, const SDL_MouseButtonEvent& button, bool down) {
    WindowEvent out;
    out.button = ButtonFromSdl(button.button);
    if (out.button == 0) return;
    out.kind = down ? WindowEventKind::MouseDown : WindowEventKind::MouseUp;
    // The position is also kept in the window, because wheel records take theirs from there.
    out.x = window->mouseX = button.x;
    out.y = window->mouseY = button.y;
    window->queue.push_back(out);
}

void TranslateWindowEvent(PlatformWindow* window, const SDL_WindowEvent& event) {
    WindowEvent out;
    switch (event.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        out.kind = WindowEventKind::FocusGained;
        break;
    // Num lock is a toggle, not a held key, so its present state is carried through the reset.
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // Key releases that happen while another window has the focus never reach us.
        PlatformKeyboard_Reset(PlatformKeyboard_IsNumLockOn());
        out.kind = WindowEventKind::FocusLost;
        break;
    // SDL sends this for size changes made by the user and by the program alike.
    // SDL_WINDOWEVENT_RESIZED can follow it for the same change, so handling both would report one
    // resize twice.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        out.kind = WindowEventKind::Resized;
        out.width = event.data1;
        out.height = event.data2;
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        out.kind = WindowEventKind::Minimized;
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        out.kind = WindowEventKind::Maximized;
        break;
    case SDL_WINDOWEVENT_RESTORED:
        out.kind = WindowEventKind::Restored;
        break;
    case SDL_WINDOWEVENT_CLOSE:
        out.kind = WindowEventKind::Close;
        break;
    default:
        // Returning here, not breaking, keeps a record without a kind out of the queue.
        return;
    }
    window->queue.push_back(out);
}

// Finger positions come normalised to the window (0..1); the record gives client pixels.
void TranslateFinger(PlatformWindow* window, const SDL_TouchFingerEvent& finger, WindowEventKind kind) {
    int width = 0, height = 0;
    // The size is asked for at each event, so a resize between two touches is taken into account.
    // In a window 800 wide, a finger at x 0.25 gives pixel 200; the casts drop any fraction.
    SDL_GetWindowSize(window->sdlWindow, &width, &height);
    WindowEvent out;
    out.kind = kind;
    out.pointer = static_cast<unsigned>(finger.fingerId);
    out.x = static_cast<int>(finger.x * static_cast<float>(width));
    out.y = static_cast<int>(finger.y * static_cast<float>(height));
    window->queue.push_back(out);
}

} // namespace

// Each SDL event adds at most one record, at the back of the queue, so records keep the order in
// which the events were translated.
void PlatformWindow_Translate(PlatformWindow* window, const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
        TranslateKey(window, event.key, true);
        break;
    case SDL_KEYUP:
        TranslateKey(window, event.key, false);
        break;
    case SDL_TEXTINPUT: {
        WindowEvent out;
        out.kind = WindowEventKind::Text;
        // The whole SDL text array is copied whatever the length of its text, so the record's
        // array must be at least as large. The last byte is then set to zero, which ends the text
        // in any case.
        static_assert(sizeof out.text >= sizeof event.text.text);
        std::memcpy(out.text, event.text.text, sizeof event.text.text);
        out.text[sizeof out.text - 1] = '\0';
        window->queue.push_back(out);
        break;
    }
    case SDL_MOUSEMOTION: {
        WindowEvent out;
        out.kind = WindowEventKind::MouseMove;
        out.x = window->mouseX = event.motion.x;
        out.y = window->mouseY = event.motion.y;
        window->queue.push_back(out);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
        TranslateButton(window, event.button, true);
        break;
    case SDL_MOUSEBUTTONUP:
        TranslateButton(window, event.button, false);
        break;
    case SDL_MOUSEWHEEL: {
        // With a flipped wheel direction SDL reports the opposite sign, so negating it restores
        // the usual one: a flipped y of -1 becomes 1.
        int delta = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        // A purely sideways scroll has y 0 and adds no record.
        if (delta == 0) return;
        WindowEvent out;
        out.kind = WindowEventKind::MouseWheel;
        out.wheel = delta;
        // The position is the one left by the last translated motion or button event.
        out.x = window->mouseX;
        out.y = window->mouseY;
        window->queue.push_back(out);
        break;
    }
    case SDL_WINDOWEVENT:
        TranslateWindowEvent(window, event.window);
        break;
    case SDL_FINGERDOWN:
        TranslateFinger(window, event.tfinger, WindowEventKind::PointerDown);
        break;
    case SDL_FINGERMOTION:
        TranslateFinger(window, event.tfinger, WindowEventKind::PointerMove);
        break;
    case SDL_FINGERUP:
        TranslateFinger(window, event.tfinger, WindowEventKind::PointerUp);
        break;
    case SDL_JOYDEVICEADDED:
    // The record doesn't tell which device it was, or whether it came or went.
    case SDL_JOYDEVICEREMOVED: {
        WindowEvent out;
        out.kind = WindowEventKind::DeviceChange;
        window->queue.push_back(out);
        break;
    }
    // By default SDL also sends this after the close event of the last window, so one click on the
    // close box can queue Close twice. Readers must cope with the second one.
    case SDL_QUIT: {
        WindowEvent out;
        out.kind = WindowEventKind::Close;
        window->queue.push_back(out);
        break;
    }
    default:
        break;
    }
}
