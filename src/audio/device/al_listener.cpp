// The listener, which lives in the context.
#include "audio/device/al.h"
#include "audio/device/al_records.h"

#include <cmath>

namespace {

bool Finite(const float* values, int count) {
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) return false;
    return true;
}

// Stores a listener vector; false for a parameter that is not one.
bool SetVector(ALCcontext_struct* context, int32_t param, const float* values) {
    float* target = param == AL_POSITION   ? context->listenerPosition
                    : param == AL_VELOCITY ? context->listenerVelocity
                                           : nullptr;
    // False means only that the parameter is not a vector. Refused values return true with their
    // error already recorded, or the caller would replace AL_INVALID_VALUE with AL_INVALID_ENUM.
    if (target == nullptr) return false;
    // All three are tested before any is stored, so a refused call leaves the old vector whole.
    if (!Finite(values, 3)) {
        AL_SetError(AL_INVALID_VALUE);
        return true;
    }
    for (int i = 0; i < 3; ++i)
        target[i] = values[i];
    return true;
}

void SetGain(ALCcontext_struct* context, float value) {
    // Zero is accepted and there is no upper bound on finite values; a refused value keeps the
    // previous gain.
    if (!std::isfinite(value) || value < 0.0f)
        AL_SetError(AL_INVALID_VALUE);
    else
        context->listenerGain = value;
}

} // namespace

void alListenerf(int32_t param, float value) {
    ALContextLock lock;
    if (lock.context() == nullptr) return;
    if (param == AL_GAIN)
        SetGain(lock.context(), value);
    else
        AL_SetError(AL_INVALID_ENUM);
}

void alListener3f(int32_t param, float x, float y, float z) {
    ALContextLock lock;
    if (lock.context() == nullptr) return;
    const float values[3] = {x, y, z};
    // AL_ORIENTATION needs six numbers, so here it counts as an unknown parameter.
    if (!SetVector(lock.context(), param, values)) AL_SetError(AL_INVALID_ENUM);
}

void alListenerfv(int32_t param, const float* values) {
    ALContextLock lock;
    ALCcontext_struct* context = lock.context();
    if (context == nullptr) return;
    if (values == nullptr) {
        AL_SetError(AL_INVALID_VALUE);
        return;
    }
    // values must hold as many floats as the parameter reads: 1 for gain, 3 for position or
    // velocity, 6 for orientation.
    if (param == AL_GAIN) {
        SetGain(context, values[0]);
    } else if (param == AL_ORIENTATION) {
        if (!Finite(values, 6)) {
            AL_SetError(AL_INVALID_VALUE);
            return;
        }
        // The at vector comes first, then up: 0, 0, -1, 0, 1, 0 restores the context's defaults.
        for (int i = 0; i < 3; ++i) {
            context->listenerAt[i] = values[i];
            context->listenerUp[i] = values[3 + i];
        }
    } else if (!SetVector(context, param, values)) {
        AL_SetError(AL_INVALID_ENUM);
    }
}
