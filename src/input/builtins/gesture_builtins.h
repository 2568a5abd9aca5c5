// The gesture built-ins: the setters and getters of the recognisers' thresholds
// (input/gesture/gesture_settings.h), and the tilt built-ins (always 0 here).
#pragma once

void Gesture_InitFunctions();
