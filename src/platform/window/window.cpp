// The main window over SDL2 video with an OpenGL 3.3 core context.
#include "platform/window/window_sdl.h"

namespace {

// The one open window: set when PlatformWindow_Open succeeds, cleared by PlatformWindow_Close.
PlatformWindow* g_openWindow = nullptr;
// Set only when both the video system and the GL library are up.
bool g_videoStarted = false;

bool StartVideoDriver(std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    // Copied at once, because the second attempt below may replace SDL's error text.
    std::string firstError = SDL_GetError();
    const char* chosen = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    // A driver that was asked for by name is not swapped for another; its failure is reported
    // instead.
    if (chosen != nullptr && *chosen != '\0') {
        *error = "video driver '" + std::string(chosen) + "' failed: " + firstError;
        return false;
    }
    // No display to talk to: the offscreen driver still gives a real GL context to draw into.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    *error = "no video: " + firstError + "; offscreen: " + SDL_GetError();
    return false;
}

} // namespace

// The video system and the GL driver are started once and kept for the rest of the process: closing
// and reopening the window then does not reload the GL driver, which takes long and, with Mesa,
// leaves the driver's own allocations behind on every unload.
bool PlatformWindow_StartVideo(std::string* error) {
    // Repeated calls cost nothing, so both PlatformWindow_Open and PlatformDisplay_Count call this
    // without knowing who comes first.
    if (g_videoStarted) return true;
    // Closing the window is reported as a Close event only; the engine decides when to end.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (!StartVideoDriver(error)) return false;
    if (SDL_GL_LoadLibrary(nullptr) != 0) {
        *error = std::string("cannot load the OpenGL library: ") + SDL_GetError();
        // Balances the successful start above, so a later call begins again from a stopped video
        // system.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    g_videoStarted = true;
    return true;
}

PlatformWindow* PlatformWindow_Open(const char* title, int width, int height, std::string* error,
                                    const PlatformWindowPlacement& placement) {
    // Every failure returns null with *error filled, so error must point to a string.
    if (g_openWindow != nullptr) {
        *error = "the main window is already open";
        return nullptr;
    }
    if (width <= 0 || height <= 0) {
        *error = "window size " + std::to_string(width) + "x" + std::to_string(height) + " is not positive";
        return nullptr;
    }
    if (!PlatformWindow_StartVideo(error)) return nullptr;

    // The attributes must stand before the window is created, since SDL picks the window's pixel
    // format from them. The reset clears values left by an earlier open.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The frame gets the depth and stencil that render targets have, so a pass draws the same on either.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

    auto* window = new PlatformWindow;
    Uint32 flags = SDL_WINDOW_OPENGL | (placement.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    if (placement.borderless) flags |= SDL_WINDOW_BORDERLESS;
    if (placement.resizable) flags |= SDL_WINDOW_RESIZABLE;
    // SDL's constant for centring is unsigned, hence the cast to the type of placement.x. Each of
    // x and y takes it when no position was given.
    const int x = placement.positioned ? placement.x : static_cast<int>(SDL_WINDOWPOS_CENTERED);
    const int y = placement.positioned ? placement.y : static_cast<int>(SDL_WINDOWPOS_CENTERED);
    window->sdlWindow = SDL_CreateWindow(title, x, y, width, height, flags);
    if (window->sdlWindow == nullptr) {
        *error = std::string("cannot create the window: ") + SDL_GetError();
    } else {
        window->glContext = SDL_GL_CreateContext(window->sdlWindow);
        if (window->glContext == nullptr) {
            *error = std::string("cannot create an OpenGL 3.3 core context: ") + SDL_GetError();
        } else if (SDL_GL_MakeCurrent(window->sdlWindow, window->glContext) != 0) {
            *error = std::string("cannot make the OpenGL context current: ") + SDL_GetError();
        } else {
            // Recorded only once the context is current, so a failed open leaves the slot free for
            // another try.
            g_openWindow = window;
            // Forgets keys held in an earlier window, whose key-up may never have arrived, and
            // takes num lock from SDL because no key event has told it yet.
            PlatformKeyboard_Reset((SDL_GetModState() & KMOD_NUM) != 0);
            return window;
        }
    }
    // Each failed step ends up here and frees what was made before it, the context before the
    // window it draws to. The error text is already written, so these calls cannot disturb it.
    if (window->glContext != nullptr) SDL_GL_DeleteContext(window->glContext);
    if (window->sdlWindow != nullptr) SDL_DestroyWindow(window->sdlWindow);
    delete window;
    return nullptr;
}

// The pointer is invalid afterwards, and events still in its queue are lost. The video system and
// GL library stay loaded for the next open.
void PlatformWindow_Close(PlatformWindow* window) {
    if (window == nullptr) return;
    // The context is released from this thread before it is deleted.
    SDL_GL_MakeCurrent(window->sdlWindow, nullptr);
    SDL_GL_DeleteContext(window->glContext);
    SDL_DestroyWindow(window->sdlWindow);
    delete window;
    g_openWindow = nullptr;
}

// Empties SDL's own queue, including keys pushed by PlatformKeyboard_InjectKey, and hands each
// event to PlatformWindow_Translate. Call it before PlatformWindow_NextEvent, which looks only at
// the window's queue and never asks SDL.
void PlatformWindow_PumpEvents(PlatformWindow* window) {
    SDL_Event event;
    while (SDL_PollEvent(&event))
        PlatformWindow_Translate(window, event);
}

bool PlatformWindow_NextEvent(PlatformWindow* window, WindowEvent* event) {
    // When nothing is queued, *event keeps its old contents, so test the result first.
    if (window->queue.empty()) return false;
    *event = window->queue.front();
    window->queue.pop_front();
    return true;
}

void PlatformWindow_SetCaption(PlatformWindow* window, const char* caption) {
    SDL_SetWindowTitle(window->sdlWindow, caption);
}

void PlatformWindow_GetClientSize(const PlatformWindow* window, int* width, int* height) {
    SDL_GetWindowSize(window->sdlWindow, width, height);
}

bool PlatformWindow_SetFullScreen(PlatformWindow* window, bool fullScreen) {
    // The desktop variant keeps the display's current mode and stretches the window over it; the
    // flag 0 returns to windowed.
    return SDL_SetWindowFullscreen(window->sdlWindow, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

bool PlatformWindow_IsFullScreen(const PlatformWindow* window) {
    // SDL's desktop full-screen flag contains the plain full-screen bit, so this test holds for
    // the mode set by PlatformWindow_SetFullScreen too.
    return (SDL_GetWindowFlags(window->sdlWindow) & SDL_WINDOW_FULLSCREEN) != 0;
}

void PlatformWindow_GetClientPosition(const PlatformWindow* window, int* x, int* y) {
    SDL_GetWindowPosition(window->sdlWindow, x, y);
}

void PlatformWindow_SetClientPosition(PlatformWindow* window, int x, int y) {
    SDL_SetWindowPosition(window->sdlWindow, x, y);
}

void PlatformWindow_SetClientSize(PlatformWindow* window, int width, int height) {
    SDL_SetWindowSize(window->sdlWindow, width, height);
}

void PlatformWindow_GetFrame(const PlatformWindow* window, int* top, int* left, int* bottom, int* right) {
    *top = *left = *bottom = *right = 0;
    // The zeros are written again on failure, so callers never see a half-filled frame.
    if (SDL_GetWindowBordersSize(window->sdlWindow, top, left, bottom, right) != 0)
        *top = *left = *bottom = *right = 0;
}

void PlatformWindow_SetSizeLimits(PlatformWindow* window, int minWidth, int minHeight, int maxWidth,
                                  int maxHeight) {
    // SDL refuses a minimum of 0, so 1 stands for "no limit". Limits of 320, 0, 0, 600 become a
    // minimum of 320x1 and a maximum of 16384x600.
    SDL_SetWindowMinimumSize(window->sdlWindow, minWidth > 0 ? minWidth : 1, minHeight > 0 ? minHeight : 1);
    // SDL takes 0 as "no limit" only for both sides together.
    const int largest = 16384;
    SDL_SetWindowMaximumSize(window->sdlWindow, maxWidth > 0 ? maxWidth : largest,
                             maxHeight > 0 ? maxHeight : largest);
}

void PlatformWindow_SetVisible(PlatformWindow* window, bool visible) {
    if (visible)
        SDL_ShowWindow(window->sdlWindow);
    else
        SDL_HideWindow(window->sdlWindow);
}

void PlatformWindow_SetBordered(PlatformWindow* window, bool bordered) {
    SDL_SetWindowBordered(window->sdlWindow, bordered ? SDL_TRUE : SDL_FALSE);
}

void PlatformWindow_SetAlwaysOnTop(PlatformWindow* window, bool onTop) {
    SDL_SetWindowAlwaysOnTop(window->sdlWindow, onTop ? SDL_TRUE : SDL_FALSE);
}

void PlatformWindow_SetResizable(PlatformWindow* window, bool resizable) {
    SDL_SetWindowResizable(window->sdlWindow, resizable ? SDL_TRUE : SDL_FALSE);
}

void PlatformWindow_Minimize(PlatformWindow* window) {
    SDL_MinimizeWindow(window->sdlWindow);
}

void PlatformWindow_Restore(PlatformWindow* window) {
    SDL_RestoreWindow(window->sdlWindow);
}

void PlatformWindow_BringToFront(PlatformWindow* window) {
    // Shown first, because SDL does not raise a hidden window; this also reveals one opened with
    // placement.hidden.
    SDL_ShowWindow(window->sdlWindow);
    SDL_RaiseWindow(window->sdlWindow);
}

bool PlatformWindow_HasFocus(const PlatformWindow* window) {
    // SDL updates this flag as it handles events, so the answer is as fresh as the last pump.
    return (SDL_GetWindowFlags(window->sdlWindow) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void PlatformWindow_WarpMouse(PlatformWindow* window, int x, int y) {
    // SDL answers a warp with a motion event of its own, which arrives with a later pump.
    SDL_WarpMouseInWindow(window->sdlWindow, x, y);
}

void PlatformWindow_CaptureMouse(bool capture) {
    // SDL picks the window by focus, so none is passed, and a refusal is not reported.
    SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
}
