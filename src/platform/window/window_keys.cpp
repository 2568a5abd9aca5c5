// SDL key symbols to the engine's virtual key numbers and back. Letters and digits follow the keyboard layout
// (SDL key symbols, not scan codes), as the engine's key numbers do.
#include "platform/window/window_sdl.h"

namespace {

// One row serves both directions, so a key added to the table can be translated each way.
struct KeyPair {
    SDL_Keycode sdl;
    int key;
};

// Lookups take the first row that matches, so order matters where a number occurs twice. Both
// Return and keypad Enter give 13, and 13 turns back into Return because its row comes first.
constexpr KeyPair kKeys[] = {
    {SDLK_BACKSPACE, 8},
    {SDLK_TAB, 9},
    {SDLK_CLEAR, 12},
    {SDLK_RETURN, 13},
    {SDLK_KP_ENTER, 13},
    {SDLK_PAUSE, 19},
    {SDLK_CAPSLOCK, 20},
    {SDLK_ESCAPE, 27},
    {SDLK_SPACE, 32},
    {SDLK_PAGEUP, 33},
    {SDLK_PAGEDOWN, 34},
    {SDLK_END, 35},
    {SDLK_HOME, 36},
    {SDLK_LEFT, 37},
    {SDLK_UP, 38},
    {SDLK_RIGHT, 39},
    {SDLK_DOWN, 40},
    {SDLK_PRINTSCREEN, 44},
    {SDLK_INSERT, 45},
    {SDLK_DELETE, 46},
    {SDLK_LGUI, 91},
    {SDLK_RGUI, 92},
    {SDLK_APPLICATION, 93},
    {SDLK_KP_0, 96},
    {SDLK_KP_1, 97},
    {SDLK_KP_2, 98},
    {SDLK_KP_3, 99},
    {SDLK_KP_4, 100},
    {SDLK_KP_5, 101},
    {SDLK_KP_6, 102},
    {SDLK_KP_7, 103},
    {SDLK_KP_8, 104},
    {SDLK_KP_9, 105},
    {SDLK_KP_MULTIPLY, 106},
    {SDLK_KP_PLUS, 107},
    {SDLK_KP_MINUS, 109},
    {SDLK_KP_PERIOD, 110},
    {SDLK_KP_DIVIDE, 111},
    {SDLK_NUMLOCKCLEAR, 144},
    {SDLK_SCROLLLOCK, 145},
    {SDLK_SEMICOLON, 186},
    {SDLK_EQUALS, 187},
    {SDLK_COMMA, 188},
    {SDLK_MINUS, 189},
    {SDLK_PERIOD, 190},
    {SDLK_SLASH, 191},
    {SDLK_BACKQUOTE, 192},
    {SDLK_LEFTBRACKET, 219},
    {SDLK_BACKSLASH, 220},
    {SDLK_RIGHTBRACKET, 221},
    {SDLK_QUOTE, 222},
};

constexpr int kShift = 16, kControl = 17, kAlt = 18;
// Each right-hand key is its left-hand number plus one, for example 0xA2 and 0xA3 for Control.
// Both translation functions rely on this.
constexpr int kLeftShift = 0xA0, kLeftControl = 0xA2, kLeftAlt = 0xA4;

} // namespace

// Side keys are settled first, then the runs of consecutive numbers, then the table. sideKey is
// written on every call, so it must not be null.
int PlatformWindow_KeyFromSdl(SDL_Keycode key, int* sideKey) {
    *sideKey = 0;
    switch (key) {
    case SDLK_LSHIFT:
        *sideKey = kLeftShift;
        return kShift;
    case SDLK_RSHIFT:
        *sideKey = kLeftShift + 1;
        return kShift;
    case SDLK_LCTRL:
        *sideKey = kLeftControl;
        return kControl;
    case SDLK_RCTRL:
        *sideKey = kLeftControl + 1;
        return kControl;
    case SDLK_LALT:
        *sideKey = kLeftAlt;
        return kAlt;
    case SDLK_RALT:
        *sideKey = kLeftAlt + 1;
        return kAlt;
    default:
        break;
    }
    // SDL's letter symbols are the lower-case characters, while the engine numbers are the
    // upper-case ones: SDLK_c gives 67, 'C'.
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
    // The engine numbers F1 to F24 without a gap, 112 to 135, but SDL's symbols for F13 and up
    // don't follow on from F12. Hence two ranges: F12 gives 123 and F13 gives 124.
    if (key >= SDLK_F1 && key <= SDLK_F12) return 112 + (key - SDLK_F1);
    if (key >= SDLK_F13 && key <= SDLK_F24) return 124 + (key - SDLK_F13);
    for (const KeyPair& pair : kKeys) {
        if (pair.sdl == key) return pair.key;
    }
    // TranslateKey takes 0 as the sign to ignore the key.
    return 0;
}

// Undoes PlatformWindow_KeyFromSdl with the same ranges and table, so a change to one function
// needs its counterpart here. The ranges don't overlap the numbers in the table.
SDL_Keycode PlatformWindow_SdlFromKey(int key) {
    switch (key) {
    case kLeftShift:
        return SDLK_LSHIFT;
    case kLeftShift + 1:
        return SDLK_RSHIFT;
    case kLeftControl:
        return SDLK_LCTRL;
    case kLeftControl + 1:
        return SDLK_RCTRL;
    case kLeftAlt:
        return SDLK_LALT;
    case kLeftAlt + 1:
        return SDLK_RALT;
    default:
        break;
    }
    if (key >= 'A' && key <= 'Z') return SDLK_a + (key - 'A');
    if (key >= '0' && key <= '9') return SDLK_0 + (key - '0');
    if (key >= 112 && key <= 123) return SDLK_F1 + (key - 112);
    if (key >= 124 && key <= 135) return SDLK_F13 + (key - 124);
    for (const KeyPair& pair : kKeys) {
        if (pair.key == key) return pair.sdl;
    }
    return SDLK_UNKNOWN;
}
