// Source properties: the float, vector and integer setters and the two queries.
#include "audio/device/al.h"
#include "audio/device/al_records.h"

#include <cmath>
#include <limits>

namespace {

// Moves the source to frames into its current buffer (at most the buffer's length); nothing without
// a current buffer. frames is finite and not negative.
void SetOffsetFrames(ALsource_struct* source, double frames) {
    const ALbuffer_struct* buffer = source->current;
    if (buffer == nullptr) return;
    // The cast is reached only for counts below the length, so it cannot overflow; it drops the
    // fraction, and 100.9 becomes 100.
    source->sampleOffset = frames >= buffer->length ? buffer->length : static_cast<uint32_t>(frames);
}

// Infinity as a bound lets any finite value through the comparison with high.
constexpr float kUnbounded = std::numeric_limits<float>::infinity();

// The float properties of alSourcef: each takes 0 up to its bound. The offsets have no field: they
// move the source instead (AL_BYTE_OFFSET is accepted and changes nothing).
struct FloatProperty {
    int32_t param;
    float high;
    float ALsource_struct::*field;
};

// A property that is merely stored needs just a row here; one with a null field also needs its own
// step in SetFloat to have an effect. The bounds are inclusive.
constexpr FloatProperty kFloatProperties[] = {
    {AL_CONE_INNER_ANGLE, 360.0f, &ALsource_struct::coneInnerAngle},
    {AL_CONE_OUTER_ANGLE, 360.0f, &ALsource_struct::coneOuterAngle},
    {AL_PITCH, kUnbounded, &ALsource_struct::pitch},
    {AL_GAIN, kUnbounded, &ALsource_struct::gain},
    {AL_MIN_GAIN, 1.0f, &ALsource_struct::minGain},
    {AL_MAX_GAIN, 1.0f, &ALsource_struct::maxGain},
    {AL_REFERENCE_DISTANCE, kUnbounded, &ALsource_struct::referenceDistance},
    {AL_ROLLOFF_FACTOR, kUnbounded, &ALsource_struct::rolloffFactor},
    {AL_CONE_OUTER_GAIN, 1.0f, &ALsource_struct::coneOuterGain},
    {AL_MAX_DISTANCE, kUnbounded, &ALsource_struct::maxDistance},
    {AL_DOPPLER_FACTOR, 1.0f, &ALsource_struct::dopplerFactor},
    {AL_SEC_OFFSET, kUnbounded, nullptr},
    {AL_SAMPLE_OFFSET, kUnbounded, nullptr},
    {AL_BYTE_OFFSET, kUnbounded, nullptr},
};

// Stores a float property; false for a parameter the table does not hold.
bool SetFloat(ALsource_struct* source, int32_t param, float value) {
    const FloatProperty* property = nullptr;
    for (const FloatProperty& row : kFloatProperties)
        if (row.param == param) property = &row;
    if (property == nullptr) return false;
    // Negative, too large and non-finite values are refused before anything changes. Returning
    // true says that the parameter was known, so alSourcef does not record AL_INVALID_ENUM over
    // this error.
    if (!std::isfinite(value) || value < 0.0f || value > property->high) {
        AL_SetError(AL_INVALID_VALUE);
        return true;
    }
    // A pitch of 0 is accepted but stored as 0.001, which keeps the field's lower limit.
    if (param == AL_PITCH && value < 0.001f) value = 0.001f;
    if (property->field != nullptr) source->*property->field = value;
    if (param == AL_SAMPLE_OFFSET) SetOffsetFrames(source, value);
    // 1.5 s at 48000 Hz is frame 72000, cut to the buffer's length. Multiplying as double keeps
    // even the largest float finite, as SetOffsetFrames requires; the null test guards the read of
    // frequency.
    if (param == AL_SEC_OFFSET && source->current != nullptr)
        SetOffsetFrames(source, static_cast<double>(value) * source->current->frequency);
    return true;
}

void SetBufferProperty(ALCcontext_struct* context, ALsource_struct* source, int32_t value) {
    // The buffer cannot be exchanged under a playing or paused source.
    if (source->state != AL_STOPPED && source->state != AL_INITIAL) {
        AL_SetError(AL_INVALID_VALUE);
        return;
    }
    // Zero detaches the buffer. This function leaves the queue and queuedOn alone, so a buffer set
    // here is known to be held only through current.
    if (value == 0) {
        source->current = nullptr;
        source->sampleOffset = 0;
        source->buffersProcessed = 0;
        return;
    }
    // An id that no buffer has leaves current null without recording an error.
    source->current = AL_FindBuffer(context, static_cast<uint32_t>(value));
    if (source->current != nullptr)
        source->sampleOffset = 0;
    else
        source->buffersProcessed = 0;
}

double SecondsOffset(const ALsource_struct* source) {
    const bool running = source->state == AL_PLAYING || source->state == AL_PAUSED;
    // A buffer that has had no data yet has a frequency of 0, which would divide by zero. Frame
    // 22050 at 44100 Hz answers 0.5.
    if (!running || source->current == nullptr || source->current->frequency <= 0) return 0.0;
    return static_cast<double>(source->sampleOffset) / source->current->frequency;
}

double SampleOffset(const ALsource_struct* source) {
    // An initial or stopped source answers 0 even when an offset has been stored in it.
    const bool running = source->state == AL_PLAYING || source->state == AL_PAUSED;
    return running ? source->sampleOffset : 0.0;
}

// The float-valued properties that both queries answer; false for any other parameter.
bool QueryFloat(const ALsource_struct* source, int32_t param, double* out) {
    // Results go out as double, which holds each 32-bit integer and float exactly; the callers
    // convert afterwards.
    switch (param) {
    case AL_CONE_INNER_ANGLE:
        *out = source->coneInnerAngle;
        return true;
    case AL_CONE_OUTER_ANGLE:
        *out = source->coneOuterAngle;
        return true;
    case AL_REFERENCE_DISTANCE:
        *out = source->referenceDistance;
        return true;
    case AL_ROLLOFF_FACTOR:
        *out = source->rolloffFactor;
        return true;
    case AL_MAX_DISTANCE:
        *out = source->maxDistance;
        return true;
    case AL_SEC_OFFSET:
        *out = SecondsOffset(source);
        return true;
    case AL_SAMPLE_OFFSET:
        *out = SampleOffset(source);
        return true;
    case AL_BYTE_OFFSET:
        *out = 0.0;
        return true;
    case AL_DOPPLER_FACTOR:
        *out = source->dopplerFactor;
        return true;
    default:
        return false;
    }
}

int32_t TruncateToInt(double value) {
    // Written as a negation so that NaN also ends here. Values outside the range saturate rather
    // than reach an undefined cast: the default maximum distance, FLT_MAX, reads as INT32_MAX, and
    // -2.7 truncates to -2.
    if (!(value > -2147483648.0)) return INT32_MIN;
    if (value >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(value);
}

// The properties only the float query answers, or only the integer one; false for any other.
bool QueryOwn(const ALsource_struct* source, int32_t param, bool floatQuery, double* out) {
    // The two sets do not overlap: AL_GAIN through the integer query or AL_SOURCE_STATE through
    // the float one finds nothing, and QuerySource records AL_INVALID_ENUM.
    if (floatQuery) {
        switch (param) {
        case AL_PITCH:
            *out = source->pitch;
            return true;
        // The gain last mixed, not the one alSourcef stored, so a new setting does not show here
        // until appliedGain follows it.
        case AL_GAIN:
            *out = source->appliedGain;
            return true;
        case AL_MIN_GAIN:
            *out = source->minGain;
            return true;
        case AL_MAX_GAIN:
            *out = source->maxGain;
            return true;
        case AL_CONE_OUTER_GAIN:
            *out = source->coneOuterGain;
            return true;
        default:
            return false;
        }
    }
    switch (param) {
    case AL_SOURCE_RELATIVE:
        *out = source->sourceRelative ? 1 : 0;
        return true;
    case AL_LOOPING:
        *out = source->looping ? 1 : 0;
        return true;
    // Answers only whether there is a current buffer, as 1 or 0, not its id.
    case AL_BUFFER:
        *out = source->current != nullptr ? 1 : 0;
        return true;
    case AL_SOURCE_STATE:
        *out = source->state;
        return true;
    case AL_BUFFERS_QUEUED:
        *out = source->buffersQueued;
        return true;
    case AL_BUFFERS_PROCESSED:
        *out = source->buffersProcessed;
        return true;
    case AL_SOURCE_TYPE:
        *out = source->sourceType;
        return true;
    case AL_DISTANCE_MODEL:
        *out = source->distanceModel;
        return true;
    default:
        return false;
    }
}

// A query of either kind into value; false, with the query's error recorded, when it fails.
bool QuerySource(uint32_t id, int32_t param, bool floatQuery, const void* out, double* value) {
    // The lock covers the lookup and the read, and is released on return. out is only tested for
    // null here, as void because the two callers have different types; they write it themselves,
    // from value, and only on success.
    ALContextLock lock;
    if (lock.context() == nullptr) return false;
    if (out == nullptr) {
        AL_SetError(AL_INVALID_VALUE);
        return false;
    }
    const ALsource_struct* source = AL_FindSource(lock.context(), id);
    if (source == nullptr) {
        AL_SetError(AL_INVALID_NAME);
        return false;
    }
    if (QueryOwn(source, param, floatQuery, value) || QueryFloat(source, param, value)) return true;
    AL_SetError(AL_INVALID_ENUM);
    return false;
}

} // namespace

void alSourcef(uint32_t id, int32_t param, float value) {
    ALContextLock lock;
    if (lock.context() == nullptr) return;
    ALsource_struct* source = AL_FindSource(lock.context(), id);
    // An unknown id is ignored without an error here, whereas the queries record AL_INVALID_NAME.
    if (source != nullptr && !SetFloat(source, param, value)) AL_SetError(AL_INVALID_ENUM);
}

void alSource3f(uint32_t id, int32_t param, float x, float y, float z) {
    ALContextLock lock;
    if (lock.context() == nullptr) return;
    ALsource_struct* source = AL_FindSource(lock.context(), id);
    if (source == nullptr) return;
    float* target = param == AL_POSITION    ? source->position
                    : param == AL_DIRECTION ? source->direction
                    : param == AL_VELOCITY  ? source->velocity
                                            : nullptr;
    if (target == nullptr) {
        AL_SetError(AL_INVALID_ENUM);
        return;
    }
    // All three are tested before the first is stored, so a refused call does not leave the vector
    // half changed.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
        AL_SetError(AL_INVALID_VALUE);
        return;
    }
    target[0] = x;
    target[1] = y;
    target[2] = z;
}

void alSourcei(uint32_t id, int32_t param, int32_t value) {
    ALContextLock lock;
    if (lock.context() == nullptr) return;
    ALsource_struct* source = AL_FindSource(lock.context(), id);
    if (source == nullptr) return;
    switch (param) {
    case AL_SOURCE_RELATIVE:
    case AL_LOOPING:
        // Both flags take exactly 0 or 1, unlike AL_SOURCE_UNPANNED below, where any non-zero
        // value counts as true.
        if (value != 0 && value != 1) {
            AL_SetError(AL_INVALID_VALUE);
            return;
        }
        (param == AL_LOOPING ? source->looping : source->sourceRelative) = value == 1;
        return;
    case AL_BUFFER:
        SetBufferProperty(lock.context(), source, value);
        return;
    case AL_DISTANCE_MODEL:
        source->distanceModel = value;
        return;
    case AL_SOURCE_UNPANNED:
        source->unpanned = value != 0;
        return;
    default:
        AL_SetError(AL_INVALID_ENUM);
        return;
    }
}

bool alGetSourcef(uint32_t id, int32_t param, float* out) {
    double value = 0.0;
    if (!QuerySource(id, param, true, out, &value)) return false;
    *out = static_cast<float>(value);
    return true;
}

bool alGetSourcei(uint32_t id, int32_t param, int32_t* out) {
    double value = 0.0;
    // On failure the caller's integer is left as it was. On success fractions are dropped, so an
    // offset of 1.9 s reads as 1.
    if (!QuerySource(id, param, false, out, &value)) return false;
    *out = TruncateToInt(value);
    return true;
}
