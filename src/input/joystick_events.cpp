/*
 * Polls the first two joysticks once per step and raises an event for every axis past its
 * threshold and every button down. The first Joystick_Update that gets past the no-DirectInput
 * check decides whether joysticks are used at all, and that answer stands until Joystick_Reset, so
 * the event link has to be installed before it. Joysticks are then read only if the last presence
 * test found them.
 */
#include "input/joystick_events.h"

#include "input/gamepad/gamepad_slots.h"
#include "platform/pads/pads.h"

namespace {

// Kept in the same word as the presence bits 0 and 1, clear of both.
constexpr uint32_t kPresenceTestPending = 0x10000;
// Both comparisons are strict, so an axis at 20000, at 44000 or between them raises nothing.
constexpr uint32_t kLow = 20000, kHigh = 44000;

JoystickEventLink g_link;
bool g_inUse = false, g_decided = false;
uint32_t g_presence = kPresenceTestPending;

bool AnyObjectHasJoystickEvents() {
    if (g_link.objectCount == nullptr) return false;
    int32_t total = 0;
    // The four subtypes left out are the ones Joystick_Update never raises: its numbers are 16..19
    // and 21..28 for the first joystick, 31..34 and 36..43 for the second.
    for (int32_t subtype = 16; subtype <= 43; ++subtype)
        if (subtype != 20 && subtype != 29 && subtype != 30 && subtype != 35) total += g_link.objectCount(subtype);
    return total > 0;
}

void TestPresence(PadBackend* backend) {
    for (uint32_t joystick = 0; joystick < 2; ++joystick) {
        if (backend->JoyGetPos(static_cast<int32_t>(joystick)))
            g_presence |= 1u << joystick;
        else
            g_presence &= ~(1u << joystick);
    }
}

} // namespace

void Joystick_SetEventLink(const JoystickEventLink& link) {
    g_link = link;
}

void Joystick_Update() {
    if (Gamepad_NoDirectInput()) return;
    if (!g_decided) {
        g_decided = true;
        g_inUse = AnyObjectHasJoystickEvents();
    }
    PadBackend* backend = PlatformPads_Get();
    if (!g_inUse || backend == nullptr || g_link.raise == nullptr) return;
    if (g_presence & kPresenceTestPending) {
        g_presence &= ~kPresenceTestPending;
        TestPresence(backend);
    }
    for (int32_t joystick = 0; joystick < 2; ++joystick) {
        if ((g_presence & (1u << joystick)) == 0) continue;
        uint32_t x, y, buttons;
        if (!backend->JoyGetPosEx(joystick, &x, &y, &buttons)) continue;
        // Directions take base to base + 3 and buttons start at base + 5, so the second joystick's
        // last button is 31 + 5 + 7 = 43.
        const int32_t base = joystick == 0 ? 16 : 31;
        if (x < kLow) g_link.raise(base);
        if (x > kHigh) g_link.raise(base + 1);
        if (y < kLow) g_link.raise(base + 2);
        if (y > kHigh) g_link.raise(base + 3);
        for (int32_t button = 0; button < 8; ++button)
            if (buttons & (1u << button)) g_link.raise(base + 5 + button);
    }
}

void Joystick_CheckConnected() {
    PadBackend* backend = PlatformPads_Get();
    if (g_inUse && backend != nullptr) TestPresence(backend);
}

void Joystick_Reset() {
    g_inUse = g_decided = false;
    g_presence = kPresenceTestPending;
}
