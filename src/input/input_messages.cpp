/*
 * Turns each window message into values and flags in g_IOPending, where presses and releases add
 * up until a step takes them over. Key numbers go through g_IOKeyMap first; button numbers 1..5
 * become index button - 1. Touch point 0 and the positions of touch devices are the exception:
 * they are written at once, without waiting for the step.
 */
#include "input/input_messages.h"

#include "input/input_state.h"
#include "input/touch_points.h"

namespace {

// The key number after the key map; -1 when the map sends it outside the key range.
int32_t MapKey(int32_t key) {
    // A number outside 0..255 skips the table, which it would overrun, and then fails the range
    // check on the result: 300 gives -1.
    const int32_t mapped = key >= 0 && key < IO_KEY_COUNT ? g_IOKeyMap[key] : key;
    return mapped >= 0 && mapped < IO_KEY_COUNT ? mapped : -1;
}

void SetMouseTouchPoint(int32_t x, int32_t y, uint32_t state) {
    IOTouchPoint& point = g_IOTouchPoints[0];
    point.x = x;
    point.y = y;
    point.pointerId = 0;
    point.state = state;
}

} // namespace

void IO_OnKeyDown(int32_t key, int32_t /*modifiers*/, bool repeat) {
    key = MapKey(key);
    if (key < 0) return;
    IOPendingState& pending = g_IOPending;
    pending.previousKey = pending.key;
    pending.key = key;
    pending.lastKey = key;
    // Tests held before the next line sets it; the other way round no press would ever be
    // recorded.
    if (!pending.keys.held[key] && !repeat) pending.keys.pressed[key] = 1;
    pending.keys.held[key] = 1;
}

void IO_OnKeyUp(int32_t key, int32_t /*modifiers*/) {
    key = MapKey(key);
    if (key < 0) return;
    IOPendingState& pending = g_IOPending;
    if (pending.key == key) {
        const int32_t previous = pending.previousKey;
        const bool previousHeld = previous >= 0 && previous < IO_KEY_COUNT && pending.keys.held[previous];
        // With 65 held and 66 pressed after it, releasing 66 makes 65 the key again. After an
        // auto-repeat of 66 both fields are 66, still flagged as held here, so the comparison is
        // what gives 0.
        pending.key = previousHeld && previous != key ? previous : 0;
    }
    pending.keys.held[key] = 0;
    pending.keys.released[key] = 1;
}

void IO_OnMouseDown(int32_t button, int32_t x, int32_t y) {
    if (!IO_ValidButton(button)) return;
    IOPendingState& pending = g_IOPending;
    const int32_t b = button - 1;
    pending.button = button;
    pending.lastButton = button;
    if (!pending.buttons.held[b]) pending.buttons.pressed[b] = 1;
    pending.buttons.held[b] = 1;
    // A new press cancels a quick click waiting from the same step, since the button is down
    // again.
    pending.quickButtons[b] = 0;
    if (button == 1) SetMouseTouchPoint(x, y, IO_TOUCH_WENT_DOWN);
}

void IO_OnMouseUp(int32_t button, int32_t x, int32_t y) {
    if (!IO_ValidButton(button)) return;
    IOPendingState& pending = g_IOPending;
    const int32_t b = button - 1;
    pending.button = 0;
    pending.buttons.held[b] = 0;
    // A click shorter than a step is pressed and held in one step, released in the next.
    if (pending.buttons.pressed[b])
        pending.quickButtons[b] = 1;
    else
        pending.buttons.released[b] = 1;
    if (button == 1) SetMouseTouchPoint(x, y, 0);
}

void IO_OnMouseMove(int32_t x, int32_t y) {
    g_IOPending.mouseX = x;
    g_IOPending.mouseY = y;
}

void IO_OnWheelUp(int32_t /*delta*/, bool* handled) {
    g_IOPending.wheelUp = 1;
    *handled = true;
}

void IO_OnWheelDown(int32_t /*delta*/, bool* handled) {
    g_IOPending.wheelDown = 1;
    *handled = true;
}

void IO_OnTouchDevice(int32_t device, int32_t x, int32_t y, bool down) {
    if (!IO_ValidDevice(device)) return;
    g_IOState.deviceX[device] = x;
    g_IOState.deviceY[device] = y;
    // Only the latest value counts: the step finds the edges by comparing it with the value of the
    // step before.
    g_IOPending.touchDown[device] = down ? 1 : 0;
}
