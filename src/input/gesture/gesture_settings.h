// The tunable thresholds of the gesture recognisers, process-wide and changed only by the built-ins:
// times in microseconds, distances in inches of the screen, angles in degrees. Main thread only.
#pragma once

#include <cstdint>

struct GestureSettings {
    int64_t dragTime = 160000;
    float dragDistance = 0.1f;
    float flickSpeed = 2.0f; // inches per second
    int64_t doubleTapTime = 100000;
    float doubleTapDistance = 0.1f;
    float pinchDistance = 0.1f;
    float pinchAngleTowards = 45;
    float pinchAngleAway = 45;
    float pinchOppositionAngle = 45; // fixed
    int64_t rotateTime = 160000;
    float rotateAngle = 5;
    bool tapCount = true;
};

GestureSettings& Gesture_Settings();
