// A fresh input state for each test, and readers of its per-step tables.
#pragma once

#include "input/input_access.h"
#include "input/input_hooks.h"
#include "input/input_state.h"
#include "input/input_step.h"
#include "input/touch_points.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

class InputWorld : public ::testing::Test {
  protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    // The state as at process start.
    static void Restart() {
        g_IOState = {};
        g_IOPending = {};
        g_IOKeyboardStringLength = 0;
        g_IOFirstStep = true;
        std::memset(g_IOTouchPoints, 0, sizeof g_IOTouchPoints);
        IO_SetMessagePump(nullptr);
        IO_SetWindowToRoom(nullptr);
        IO_SetGuiTransform(nullptr);
        IO_SetBackBufferSize(nullptr);
        IO_Init();
    }

    // A state past the first step of the run, which would take the current state over the messages
    // received before it.
    static void Reset() {
        Restart();
        IO_StartStep();
    }

    // The keys whose flag is set in the current step.
    static std::vector<int> Keys(bool (*flag)(int32_t)) {
        std::vector<int> keys;
        for (int key = 0; key < IO_KEY_COUNT; ++key)
            if (flag(key)) keys.push_back(key);
        return keys;
    }
    // The buttons of the device whose flag is set in the current step.
    static std::vector<int> Buttons(bool (*flag)(int32_t, int32_t), int device) {
        std::vector<int> buttons;
        for (int button = 1; button <= IO_BUTTON_COUNT; ++button)
            if (flag(button, device)) buttons.push_back(button);
        return buttons;
    }
};
