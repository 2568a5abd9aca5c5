// A stand-in for the runner's window as the input layer sees it (input/input_hooks.h), set by the test:
// the back buffer's size, a window point mapped into the room as (x * scaleX + offsetX, y * scaleY +
// offsetY), the window-to-GUI transform (row vectors), and the message pump (pump, null: nothing).
// Installed while a FakeInputWindow lives; the input layer's defaults come back afterwards.
#pragma once

#include "input/input_hooks.h"

#include <cstdint>

class FakeInputWindow {
  public:
    struct Settings {
        int32_t backWidth = 0, backHeight = 0;
        int32_t scaleX = 1, scaleY = 1, offsetX = 0, offsetY = 0;
        float gui[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        bool (*pump)() = nullptr;
    };

    FakeInputWindow() {
        Get() = Settings{};
        IO_SetBackBufferSize([](int32_t* width, int32_t* height) {
            *width = Get().backWidth;
            *height = Get().backHeight;
        });
        IO_SetWindowToRoom([](int32_t x, int32_t y, int32_t* roomX, int32_t* roomY) {
            *roomX = x * Get().scaleX + Get().offsetX;
            *roomY = y * Get().scaleY + Get().offsetY;
        });
        IO_SetGuiTransform([] { return static_cast<const float*>(Get().gui); });
        IO_SetMessagePump([] { return Get().pump != nullptr && Get().pump(); });
    }
    ~FakeInputWindow() {
        IO_SetBackBufferSize(nullptr);
        IO_SetWindowToRoom(nullptr);
        IO_SetGuiTransform(nullptr);
        IO_SetMessagePump(nullptr);
    }
    FakeInputWindow(const FakeInputWindow&) = delete;
    FakeInputWindow& operator=(const FakeInputWindow&) = delete;

    static Settings& Get() {
        static Settings settings;
        return settings;
    }
};
