/*
 * Keeps the live touch points and copies them whole into a snapshot on request.
 */
#include "input/touch_points.h"

#include <cstring>

IOTouchPoint g_IOTouchPoints[IO_TOUCH_POINT_COUNT] = {};
IOTouchPoint g_IOTouchSnapshot[IO_TOUCH_POINT_COUNT] = {};

void IO_SnapshotTouchPoints() {
    std::memcpy(g_IOTouchSnapshot, g_IOTouchPoints, sizeof g_IOTouchSnapshot);
}
