#include "audio/sound/audio_gain_ramp.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

constexpr double kLongestFadeMs = 1e12;

} // namespace

void AudioGainRamp::Init(float value) {
    current = start = target = value;
    delta = 0.0f;
    startTime = endTime = 0;
    inverseDuration = 0.0f;
}

void AudioGainRamp::Set(float value, double milliseconds, int64_t now) {
    // Held finite, so that a fade never computes infinity minus infinity.
    value = std::isnan(value) ? 0.0f : std::clamp(value, -FLT_MAX, FLT_MAX);
    target = value;
    // Within the microsecond clock's range (a fade of more than thirty years never ends).
    const double duration = milliseconds > 0.0 ? std::min(milliseconds, kLongestFadeMs) : 0.0;
    if (duration == 0.0) {
        current = value;
        endTime = now;
        return;
    }
    start = current;
    delta = value - current;
    startTime = now;
    endTime = now + static_cast<int64_t>(duration * 1000.0);
    inverseDuration = static_cast<float>(1.0 / (duration * 1000.0));
}

void AudioGainRamp::Update(int64_t now) {
    if (now >= endTime) {
        current = target;
        return;
    }
    const float x = std::clamp(static_cast<float>(now - startTime) * inverseDuration, 0.0f, 1.0f);
    current = start + x * delta;
}
