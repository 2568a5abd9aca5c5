/*
 * Passes text to and from SDL's clipboard, asking SDL only once video is started.
 */
#include "platform/window/platform_clipboard.h"

#include <SDL.h>

bool PlatformClipboard_HasText() {
    return SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_HasClipboardText() == SDL_TRUE;
}

std::string PlatformClipboard_GetText() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return {};
    char* text = SDL_GetClipboardText();
    std::string copy = text != nullptr ? text : "";
    // SDL allocated this text for the caller, so it is freed after copying.
    SDL_free(text);
    return copy;
}

bool PlatformClipboard_SetText(const char* text) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    return SDL_SetClipboardText(text != nullptr ? text : "") == 0;
}
