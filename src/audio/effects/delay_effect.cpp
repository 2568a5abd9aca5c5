/*
 * Adds a feedback echo to a block by reading a circular line behind its write position and storing
 * the input plus part of the echo back into it. The constructor fixes the sample rate and the line
 * size, and parameter writes only move the ramps' targets. For each frame the three ramps advance
 * first, then each channel reads its echo, moves its write position and stores the new row. The
 * line and its positions carry over from block to block.
 */
#include "audio/effects/delay_effect.h"

#include "audio/audio_output.h"
#include "audio/effects/effect_params.h"
#include "base/memory/memory_manager.h"

#include <algorithm>

namespace {

float Clamp(int32_t index, float value) {
    return AudioEffect_ClampParam(AUDIO_EFFECT_DELAY, index, value);
}

} // namespace

// The write positions are this class's own allocation, separate from the sample block that
// AudioBuffer sizes.
DelayLine::~DelayLine() {
    MemoryManager_Free(writePositions);
}

void DelayLine::Resize(uint64_t newChannels, uint64_t newFrames) {
    if (writePositions == nullptr) {
        writePositions = static_cast<uint64_t*>(MemoryManager_Alloc(
            sizeof(uint64_t) * std::max<uint64_t>(newChannels, 1), __FILE__, __LINE__, true));
    }
    AudioBuffer::Resize(newChannels, newFrames);
}

DelayEffect::DelayEffect(const float* parameters) {
    SetBypass(parameters[0]);
    time.Init(Clamp(1, parameters[1]));
    feedback.Init(Clamp(2, parameters[2]));
    mix.Init(Clamp(3, parameters[3]));
    // The rate must be stored before the line is sized from it. At 48000 Hz the line gets 240001
    // rows: five seconds plus one row, so that the longest delay still reads an old row and not
    // the newest.
    sampleRate = static_cast<uint64_t>(Audio_GetOutputSampleRate());
    line.Resize(static_cast<uint64_t>(Audio_GetOutputChannels()),
                static_cast<uint64_t>(static_cast<float>(sampleRate) * 5.0f + 1.0f));
}

void DelayEffect::SetParameter(int32_t index, float value) {
    switch (index) {
    case 0:
        SetBypass(value);
        break;
    case 1:
        time.SetTarget(Clamp(1, value));
        break;
    case 2:
        feedback.SetTarget(Clamp(2, value));
        break;
    case 3:
        mix.SetTarget(Clamp(3, value));
        break;
    default:
        break;
    }
}

void DelayEffect::Process(float* samples, int64_t channels, int64_t frames) {
    const int64_t length = static_cast<int64_t>(line.frames);
    // Without write positions no channel is processed and the block is left as it was.
    const int64_t delayed = line.writePositions != nullptr ? std::min<int64_t>(channels, line.channels) : 0;
    for (int64_t f = 0; f < frames; ++f) {
        time.Advance();
        feedback.Advance();
        mix.Advance();
        // Bypass only forces the mix to dry; the line is still fed, so the echoes are already
        // there when bypass is lifted.
        const float m = bypass ? 0.0f : mix.current;
        const float delay = static_cast<float>(sampleRate) * time.current;
        // The delay is rarely a whole number of frames, so it is split for interpolation. A delay
        // of 100.25 frames gives whole 100 and fraction 0.25, hence an echo of 0.75 a + 0.25 b.
        const auto whole = static_cast<int64_t>(delay);
        const float fraction = delay - static_cast<float>(whole);
        float* frame = samples + f * channels;
        for (int64_t c = 0; c < delayed; ++c) {
            const float x = frame[c];
            // The position names the row written for the previous frame, so even a time of 0
            // yields an echo one frame late.
            const auto w = static_cast<int64_t>(line.writePositions[c]);
            int64_t i0 = w - whole, i1 = w - whole - 1;
            // Rows before the start wrap to the end of the line: with 240001 rows, -1 becomes
            // 240000.
            while (i0 < 0)
                i0 += length;
            while (i1 < 0)
                i1 += length;
            const float a = line.Get(c, i0);
            const float b = line.Get(c, i1);
            const float echo = a + (b - a) * fraction;
            const uint64_t next = static_cast<uint64_t>(w + 1) % line.frames;
            line.writePositions[c] = next;
            // The store comes after both reads, because at the longest delay the row about to be
            // overwritten is the one a was read from.
            line.Set(c, next, feedback.current * echo + x);
            frame[c] = (1.0f - m) * x + m * echo;
        }
    }
}
