// The keyboard and mouse state of the whole system, in two copies: the pending state that the
// message handlers (input_messages.h) write between steps, and the current state that IO_StartStep
// makes from it once per step and that everything else reads, so that a whole step sees one state.
// Process-wide, main thread only; outside this folder it is read through input_access.h.
//
// Keys are virtual-key numbers 0..255. Mouse devices 0..9: 0 the system mouse, 1..9 touch points;
// each has buttons 1..5 (left, right, middle, first and second side button) kept at index button - 1.
#pragma once

#include <cstdint>

constexpr int32_t IO_KEY_COUNT = 256;
constexpr int32_t IO_DEVICE_COUNT = 10;
constexpr int32_t IO_BUTTON_COUNT = 5;
// Code points of the keyboard string, its terminating zero included.
constexpr int32_t IO_KEYBOARD_STRING_SIZE = 1025;

inline bool IO_ValidKey(int32_t key) {
    return key >= 0 && key < IO_KEY_COUNT;
}
inline bool IO_ValidButton(int32_t button) {
    return button >= 1 && button <= IO_BUTTON_COUNT;
}
inline bool IO_ValidDevice(int32_t device) {
    return device >= 0 && device < IO_DEVICE_COUNT;
}

// Per key, 0 or 1: down now; went down since the previous step; went up since the previous step.
struct IOKeyFlags {
    uint8_t held[IO_KEY_COUNT];
    uint8_t pressed[IO_KEY_COUNT];
    uint8_t released[IO_KEY_COUNT];
};

// Per button of one device, as for keys.
struct IOButtonFlags {
    uint8_t held[IO_BUTTON_COUNT];
    uint8_t pressed[IO_BUTTON_COUNT];
    uint8_t released[IO_BUTTON_COUNT];
};

struct IOCurrentState {
    int32_t key;       // keyboard_key: the key that went down last while it is held, else 0
    int32_t lastKey;   // keyboard_lastkey: the last key that went down
    uint32_t lastChar; // keyboard_lastchar: the last character received, control characters included
    uint32_t keyboardString[IO_KEYBOARD_STRING_SIZE];
    IOKeyFlags keys;
    // Extra inputs of the keyboard event phase that make its any-key decisions true; only input
    // playback sets them.
    uint8_t anyKeyHeld, anyKeyPressed, anyKeyReleased;
    int32_t mouseButton[IO_DEVICE_COUNT]; // button held, 0 none
    int32_t mouseLastButton[IO_DEVICE_COUNT];
    IOButtonFlags buttons[IO_DEVICE_COUNT];
    uint8_t wheelUp[IO_DEVICE_COUNT];   // the wheel turned away from the user since the previous step
    uint8_t wheelDown[IO_DEVICE_COUNT]; // towards the user
    int32_t deviceX[IO_DEVICE_COUNT];   // window client pixels
    int32_t deviceY[IO_DEVICE_COUNT];
};

struct IOPendingState {
    IOKeyFlags keys;
    int32_t key;
    int32_t lastKey;
    int32_t previousKey; // the pending key as it was before the latest key went down
    uint32_t lastChar;
    uint32_t keyboardString[IO_KEYBOARD_STRING_SIZE]; // the string that character messages edit
    int32_t button;                                   // device 0 only, as are the button and wheel flags
    int32_t lastButton;
    IOButtonFlags buttons;
    // Buttons that went down and up again before a step saw them go down: the next step sees them
    // pressed and held, the one after it released, so that a click shorter than a step is not lost.
    uint8_t quickButtons[IO_BUTTON_COUNT];
    int32_t mouseX, mouseY;                // window client pixels of the latest mouse move
    uint8_t wheelUp, wheelDown;
    // Per device: bit 0 button 1 held, bit 1 button 2 held, as the pointer messages last said, and
    // as they were at the previous step.
    uint32_t touchDown[IO_DEVICE_COUNT];
    uint32_t previousTouchDown[IO_DEVICE_COUNT];
};

extern IOCurrentState g_IOState;
extern IOPendingState g_IOPending;
// Code points in the keyboard string; one count shared by the current and the pending string.
extern int32_t g_IOKeyboardStringLength;
// The translation of every key number coming from a window message; identity at start.
extern int32_t g_IOKeyMap[IO_KEY_COUNT];
// Set until the first step has copied the current state into the pending one.
extern bool g_IOFirstStep;
