// The touch-point table: one record per finger (or the left mouse button) that is down, kept by the
// window procedure from pointer messages, with record 0 also kept by the left-button handlers and the
// step for the mouse. Before each frame the main loop copies the table into the snapshot, which is
// what the frame reads. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t IO_TOUCH_POINT_COUNT = 128;
// States: 0 free; the top bit set while down, with 3 when it went down and 2 after it moved.
constexpr uint32_t IO_TOUCH_WENT_DOWN = 0x80000003u;
constexpr uint32_t IO_TOUCH_MOVED = 0x80000002u;

struct IOTouchPoint {
    uint32_t state;
    int32_t x, y;       // window client pixels
    uint32_t pointerId; // 0 for the mouse
};

extern IOTouchPoint g_IOTouchPoints[IO_TOUCH_POINT_COUNT];
extern IOTouchPoint g_IOTouchSnapshot[IO_TOUCH_POINT_COUNT];

// Copies the table into the snapshot (the main loop, before each frame).
void IO_SnapshotTouchPoints();
