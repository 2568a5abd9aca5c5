// The mixer: a device's mixing thread calls MixUpdate to fill one output block from the playing
// sources, then AdvanceSources to move them on by the frames just consumed. Each source is
// resampled (resample.h), spread over the output positions with its gains (panning.h), ramped from
// the previous block's gains, and added into its bus's buffer; the buses then run their effects and
// sum into the final mix, which is converted to the device's sample format.
//
// MixUpdate and AdvanceSources each take the "Audio Mixer Mutex" and then the context lock "ALC", and
// read the current context only under the mutex, which alcDestroyContext waits for. Mixing runs with
// flush-to-zero on and allocates nothing unless a buffer has to grow.
#pragma once

#include <atomic>
#include <cstdint>

struct ALCdevice_struct;

// Microseconds at the end of the last mixed block; 0 until the first. The audio tick sets it to the
// current time while it is still 0.
extern std::atomic<int64_t> g_LastMixTime;

// The clock that stamps each block (Timing_GetMicroseconds unless replaced; null restores it).
using MixerClock = int64_t (*)();
void Mixer_SetClock(MixerClock clock);
// The time on that clock; the audio tick and the fades read it too.
int64_t Mixer_Now();

// Writes frames x the device's channels samples of its format into block. Nothing is written without
// a current context, a bus registry or a main bus; an 8-bit device format receives nothing. With
// spatial clear every output position gets a source's full gain and gains change without a ramp.
void MixUpdate(ALCdevice_struct* device, void* block, int32_t frames, bool spatial);
// Moves every playing source with a current buffer on by the frames of the block (the frames it was
// mixed for when it started inside the block); a source whose data ends stops at offset 0.
void AdvanceSources(ALCdevice_struct* device, int32_t frames);

// Adds count frames of a source (sourceChannels interleaved, from source) into destination
// (outputChannels interleaved, from frame offset), ramping each position's gain from current to
// target over rampLength frames. Gains at most 0.001 are skipped once the ramp is done.
void MixSourceChannels(int32_t sourceChannels, const float* source, int32_t outputChannels,
                       float* destination, const float* current, const float* target, int32_t rampLength,
                       int32_t offset, int32_t count);
// The share of source channel j in output position k for these channel counts: mono feeds every
// position; stereo feeds 1, 2, 4, 6 and 8 outputs by its table and nothing on 3, 5 or 7.
float ChannelMixCoefficient(int32_t sourceChannels, int32_t outputChannels, int32_t j, int32_t k);
