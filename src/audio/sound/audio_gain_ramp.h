// AudioGainRamp: a gain that can fade linearly to a target over a time, advanced once per audio tick
// from the microsecond clock. The last step of a fade lands exactly on its target.
#pragma once

#include <cstdint>

struct AudioGainRamp {
    float current = 1.0f;
    float start = 1.0f;
    float target = 1.0f;
    float delta = 0.0f;
    int64_t startTime = 0; // microseconds
    int64_t endTime = 0;
    float inverseDuration = 0.0f; // 1 / fade length in microseconds

    // Current, start and target := value; no fade.
    void Init(float value);
    float Get() const { return current; }
    // Fades to value over milliseconds (at once when not above 0), starting at now. A value past the
    // float range is held to it, NaN taken as 0.
    void Set(float value, double milliseconds, int64_t now);
    // Moves current to where the fade stands at now.
    void Update(int64_t now);
};
