// Message boxes and the clipboard over SDL2.
#include "platform/window/window_sdl.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The video driver in use, or the one that would be chosen when video is not started.
bool DriverHasNoScreen() {
    // SDL_GetHint also sees the SDL_VIDEODRIVER environment variable. Null means no driver was
    // chosen, and counts as having a screen.
    const char* driver =
        SDL_WasInit(SDL_INIT_VIDEO) != 0 ? SDL_GetCurrentVideoDriver() : SDL_GetHint(SDL_HINT_VIDEODRIVER);
    return driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

} // namespace

int PlatformWindow_ShowMessageBox(const char* title, const char* text, const char* const* buttons,
                                  int count) {
    if (DriverHasNoScreen() || count <= 0) return -2;
    std::string lines;
    // Drops each '\r', so "a\r\nb" becomes "a\nb"; a null text shows as empty.
    for (const char* c = text != nullptr ? text : ""; *c != '\0'; ++c) {
        if (*c != '\r') lines += *c;
    }
    std::vector<SDL_MessageBoxButtonData> data(static_cast<size_t>(count));
    // The button's id is its index, so SDL's answer needs no lookup.
    for (int i = 0; i < count; ++i)
        data[static_cast<size_t>(i)] = SDL_MessageBoxButtonData{0, i, buttons[i]};
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_ERROR | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    box.title = title;
    // Points into lines, as box.buttons points into data; both must stay unchanged until the box
    // has closed.
    box.message = lines.c_str();
    box.numbuttons = count;
    box.buttons = data.data();
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0) return -2;
    // Closing the box without a button leaves an id outside the range, which becomes -1.
    return pressed >= 0 && pressed < count ? pressed : -1;
}

bool PlatformWindow_SetClipboardText(const char* text) {
    // Without video there is no clipboard to reach.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    return SDL_SetClipboardText(text != nullptr ? text : "") == 0;
}
