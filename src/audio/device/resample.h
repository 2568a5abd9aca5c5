// The resamplers: linear interpolation of a source's buffer from its rate and pitch to the device
// rate, in 14-bit fixed point (positions in 1/16384 frame). A resampler reads the source and its
// queue and writes only its output; the source moves on in AdvanceSources.
//
// A walk never reads outside a buffer: the offset is checked against the buffer's length, a loop
// wraps by the loop's length, and a walk enters a queued buffer only when it holds data of the same
// format (else the data ends there for this block).
#pragma once

#include <cstdint>

struct ALbuffer_struct;
struct ALCdevice_struct;
struct ALsource_struct;

constexpr uint32_t kFractionOne = 16384;

// Writes up to count frames of the buffer's channel count into out; answers the frames made, fewer
// when the data ends.
using Resampler = int32_t (*)(float* out, int32_t count, const ALbuffer_struct* buffer,
                              const ALsource_struct* source, const ALCdevice_struct* device);

// One resampler per channel count (mono, stereo) and sample type (unsigned 8-bit, signed 16-bit,
// 32-bit float).
extern const Resampler Resample_Mono8;
extern const Resampler Resample_Mono16;
extern const Resampler Resample_MonoFloat;
extern const Resampler Resample_Stereo8;
extern const Resampler Resample_Stereo16;
extern const Resampler Resample_StereoFloat;

// The resampler for a buffer of that channel count and sample size, or null (more than two channels,
// doubles).
Resampler Resampler_For(int32_t channels, int32_t bytesPerSample);

// The step per output frame, pitch factor x pitch x buffer rate / device rate in 1/16384 frame,
// computed in single precision and truncated; clamped to 0..2^30 first, a NaN giving 0.
uint32_t SourceStep(const ALsource_struct* source, const ALbuffer_struct* buffer,
                    const ALCdevice_struct* device);
