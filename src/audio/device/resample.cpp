#include "audio/device/resample.h"

#include "audio/device/al_records.h"
#include "audio/device/alc_device.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kFractionMask = kFractionOne - 1;
constexpr float kMaxStep = 1073741824.0f; // 2^30: 65536 frames per output frame

inline float ToFloat(uint8_t v) {
    return (static_cast<float>(v) - 128.0f) / 128.0f;
}
inline float ToFloat(int16_t v) {
    return static_cast<float>(v) / 32768.0f;
}
// Float data comes from the caller as it is: a sample that is not finite is silence.
inline float ToFloat(float v) {
    return std::isfinite(v) ? v : 0.0f;
}

// Sample index of data that the caller gave at any address (a slice of a script buffer may start at an
// odd byte): read bytewise, which compiles to a plain load.
template <typename Sample> inline float SampleAt(const uint8_t* data, uint64_t index) {
    Sample value;
    std::memcpy(&value, data + index * sizeof(Sample), sizeof(Sample));
    return ToFloat(value);
}

// Where a resampler reads: a buffer of the source's queue and a frame in it.
struct BufferWalk {
    const ALsource_struct* source;
    const ALbuffer_struct* buffer;
    uint64_t frame;

    bool LoopsHere() const {
        return source->looping && frame < buffer->loopEnd && buffer->loopStart < buffer->loopEnd;
    }
    // The first frame index at which the plain rules (partner = next frame, a step just adds) stop.
    uint64_t Limit() const { return LoopsHere() ? buffer->loopEnd : buffer->length; }

    // The queued buffer a walk may read into after this one, or null.
    const ALbuffer_struct* Following() const {
        const ALbuffer_struct* next = AL_NextQueued(source, buffer);
        return next != nullptr && next->format == buffer->format && next->data != nullptr ? next : nullptr;
    }

    // Moves to frame p, which lies at or past Limit(): one loop wrap by the loop's length, else on
    // into the queued buffers. False when the data ends.
    bool MoveTo(uint64_t p) {
        if (LoopsHere()) {
            frame = buffer->loopStart + (p - buffer->loopEnd) % (buffer->loopEnd - buffer->loopStart);
            return true;
        }
        while (p >= buffer->length) {
            p -= buffer->length;
            buffer = Following();
            if (buffer == nullptr) return false;
        }
        frame = p;
        return true;
    }
};

template <typename Sample, int Channels> struct FrameReader {
    static void Load(const BufferWalk& walk, uint64_t frame, float* out) {
        for (int c = 0; c < Channels; ++c)
            out[c] = SampleAt<Sample>(walk.buffer->data, frame * Channels + c);
    }

    // The frame the current one is interpolated with, when it is not simply the next one.
    static void LoadPartner(const BufferWalk& walk, const float* current, float* out) {
        const uint64_t next = walk.frame + 1;
        if (walk.LoopsHere()) {
            Load(walk, walk.buffer->loopStart, out);
            return;
        }
        const ALbuffer_struct* following = walk.Following();
        const uint64_t over = next - walk.buffer->length;
        if (following != nullptr && over < following->length) {
            const BufferWalk there{walk.source, following, over};
            Load(there, over, out);
            return;
        }
        for (int c = 0; c < Channels; ++c)
            out[c] = current[c];
    }
};

// Advances by one output frame: the fraction gains the step, whole frames move the walk; past the
// limit the walk wraps or moves on and the limit is renewed. False when the data ends.
bool StepPosition(BufferWalk& walk, uint32_t& fraction, uint32_t step, uint64_t& limit) {
    fraction += step;
    const uint64_t p = walk.frame + (fraction >> 14);
    fraction &= kFractionMask;
    if (p < limit) {
        walk.frame = p;
        return true;
    }
    if (!walk.MoveTo(p)) return false;
    limit = walk.Limit();
    return true;
}

template <typename Sample, int Channels>
int32_t Resample(float* out, int32_t count, const ALbuffer_struct* buffer, const ALsource_struct* source,
                 const ALCdevice_struct* device) {
    using Reader = FrameReader<Sample, Channels>;
    if (buffer->data == nullptr || source->sampleOffset >= buffer->length) return 0;
    const uint32_t step = SourceStep(source, buffer, device);
    uint32_t fraction = source->fraction;
    BufferWalk walk{source, buffer, source->sampleOffset};
    uint64_t limit = walk.Limit();
    float current[Channels], partner[Channels];
    int32_t i = 0;
    while (i < count) {
        if (walk.frame + 1 < limit) {
            // The common run: the partner is the next frame and steps only add.
            const uint8_t* samples = walk.buffer->data;
            uint64_t frame = walk.frame;
            while (i < count && frame + 1 < limit) {
                const uint64_t at = frame * Channels;
                const float t = static_cast<float>(fraction) * (1.0f / 16384.0f);
                for (int c = 0; c < Channels; ++c)
                    out[i * Channels + c] = (1.0f - t) * SampleAt<Sample>(samples, at + c) +
                                            t * SampleAt<Sample>(samples, at + Channels + c);
                fraction += step;
                frame += fraction >> 14;
                fraction &= kFractionMask;
                ++i;
            }
            if (frame < limit) {
                walk.frame = frame;
                continue;
            }
            // The frame just made counts even when the data ends after it.
            if (!walk.MoveTo(frame)) return i;
            limit = walk.Limit();
            continue;
        }
        const float t = static_cast<float>(fraction) * (1.0f / 16384.0f);
        Reader::Load(walk, walk.frame, current);
        Reader::LoadPartner(walk, current, partner);
        for (int c = 0; c < Channels; ++c)
            out[i * Channels + c] = (1.0f - t) * current[c] + t * partner[c];
        ++i;
        if (!StepPosition(walk, fraction, step, limit)) return i;
    }
    return count;
}

} // namespace

uint32_t SourceStep(const ALsource_struct* source, const ALbuffer_struct* buffer,
                    const ALCdevice_struct* device) {
    const float step = source->pitchFactor * source->pitch * static_cast<float>(buffer->frequency) /
                       static_cast<float>(device->frequency) * 16384.0f;
    if (!(step > 0.0f)) return 0;
    return step >= kMaxStep ? static_cast<uint32_t>(kMaxStep) : static_cast<uint32_t>(step);
}

const Resampler Resample_Mono8 = Resample<uint8_t, 1>;
const Resampler Resample_Mono16 = Resample<int16_t, 1>;
const Resampler Resample_MonoFloat = Resample<float, 1>;
const Resampler Resample_Stereo8 = Resample<uint8_t, 2>;
const Resampler Resample_Stereo16 = Resample<int16_t, 2>;
const Resampler Resample_StereoFloat = Resample<float, 2>;

Resampler Resampler_For(int32_t channels, int32_t bytesPerSample) {
    static constexpr Resampler kTable[2][3] = {
        {Resample<uint8_t, 1>, Resample<int16_t, 1>, Resample<float, 1>},
        {Resample<uint8_t, 2>, Resample<int16_t, 2>, Resample<float, 2>}};
    const int32_t width = bytesPerSample == 1 ? 0 : bytesPerSample == 2 ? 1 : bytesPerSample == 4 ? 2 : -1;
    if (channels < 1 || channels > 2 || width < 0) return nullptr;
    return kTable[channels - 1][width];
}
