// A stand-in for what the pads reach above the input layer (input/gamepad): the connection events they
// post, recorded as (event type, slot) pairs, and the game window's focus, which the test sets. Installed
// while a FakePadEvents lives.
#pragma once

#include "input/gamepad/gamepad.h"
#include "input/gamepad/gamepad_slots.h"

#include <string>
#include <utility>
#include <vector>

struct FakePadEvents {
    using Posted = std::vector<std::pair<std::string, int>>;

    FakePadEvents() {
        Events().clear();
        Focused() = true;
        Gamepad_SetEventPoster([](const char* type, int32_t slot) { Events().emplace_back(type, slot); });
        Gamepad_SetFocusTest([] { return Focused(); });
    }
    ~FakePadEvents() {
        Gamepad_SetEventPoster(nullptr);
        Gamepad_SetFocusTest(nullptr);
    }
    FakePadEvents(const FakePadEvents&) = delete;
    FakePadEvents& operator=(const FakePadEvents&) = delete;

    static Posted& Events() {
        static Posted events;
        return events;
    }
    static bool& Focused() {
        static bool focused = true;
        return focused;
    }
};
