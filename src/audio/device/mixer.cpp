/*
 * Fills one output block from the playing sources, then moves those sources on by the same frames.
 * MixUpdate sizes the shared buffers; MixSource then works out a source's gains and pitch factor,
 * resamples it into the registry's mix buffer and adds the result to its bus. At the end the buses
 * are summed into that same mix buffer and converted for the device. The mix leaves pitchFactor
 * and framesThisUpdate in the source for AdvanceSources, which therefore has to run after the mix
 * of the same block.
 */
#include "audio/device/mixer.h"

#include "audio/audio_bus.h"
#include "audio/audio_bus_manager.h"
#include "audio/device/al_formats.h"
#include "audio/device/al_records.h"
#include "audio/device/alc_device.h"
#include "audio/device/flush_to_zero.h"
#include "audio/device/panning.h"
#include "audio/device/resample.h"
#include "base/console/console.h"
#include "base/time/timing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

std::atomic<int64_t> g_LastMixTime{0};

namespace {

// Gain change per frame at or below which no ramp is made and the starting gain is held; over 1024
// frames that leaves at most about 0.00012 of gain for the next block to pick up.
constexpr float kRampEpsilon = 1.1920929e-7f;
constexpr float kSilentGain = 0.001f; // about -60 dB

std::atomic<MixerClock> s_clock{Timing_GetMicroseconds};

// Both passes of MixUpdate use this test, so the width measured in the first covers every source
// mixed in the second, and a selected source has a current buffer to read.
bool IsSelected(const ALsource_struct* source, const ALCdevice_struct* device) {
    return source->state == AL_PLAYING && source->current != nullptr &&
           (source->listenerMask & device->listenerMask) != 0;
}

// The bus a source feeds: its own while the registry still lists it, else the main bus, which the
// source keeps from then on.
AudioBus* BusOf(ALsource_struct* source, AudioBusManager* registry) {
    if (source->bus == nullptr || !registry->IsRegistered(source->bus)) source->bus = registry->mainBus;
    return source->bus;
}

// Where a source starts inside this block: the frames it is mixed for, and sets its frames this update.
int32_t StartDelay(ALsource_struct* source, const ALCdevice_struct* device, int32_t frames) {
    // Cleared first, so a source without a delay keeps 0 here and AdvanceSources moves it by the
    // whole block.
    source->framesThisUpdate = 0;
    const int64_t lastMix = g_LastMixTime.load();
    if (source->sampleOffset != 0 || lastMix <= 0) return 0;
    // Microseconds become frames: at 48000 Hz a start 5000 after the last mix gives 5000 x 48000 /
    // 1000000 = 240, so in a block of 1024 the source is mixed for 784 frames. A start at or
    // before the last mix, or a whole block or more after it, gives no delay.
    const int64_t delay = (source->playStartTime - lastMix) * device->frequency / 1000000;
    if (delay <= 0 || delay >= frames) return 0;
    source->framesThisUpdate = frames - static_cast<int32_t>(delay);
    return static_cast<int32_t>(delay);
}

void MixSource(ALsource_struct* source, ALCcontext_struct* context, ALCdevice_struct* device,
               AudioBusManager* registry, int32_t frames, bool spatial) {
    const int32_t outputs = FormatChannelCount(device->format);
    float* destination = BusOf(source, registry)->GetBuffer().data;
    const ALbuffer_struct* buffer = source->current;
    const int32_t channels = FormatChannelCount(buffer->format);
    const int32_t bytes = FormatBytesPerSample(buffer->format);
    const int32_t delay = StartDelay(source, device, frames);
    const int32_t wanted = frames - delay;

    SourceGains target;
    ComputeSourceGains(source, context, device, source->gain, spatial, &target);
    const bool fresh = source->justStarted;
    // A source that just started has no earlier gains to ramp from, so the target is copied there
    // and the ramp length passed below is 0.
    if (fresh) {
        source->appliedGain = source->gain;
        std::copy(target.gains, target.gains + 9, source->previousGains);
        source->previousPitchFactor = target.pitchFactor;
        source->justStarted = false;
    }
    const Resampler resample = Resampler_For(channels, bytes);
    if (resample == nullptr) {
        DebugConsole().Output("no mixing function for %d source channels %d source bytes\n", channels, bytes);
        return;
    }
    // Stored before resampling because SourceStep reads it from the source. AdvanceSources reads
    // the same value later, so the position moves by the step used here.
    source->pitchFactor = target.pitchFactor;
    // Scratch that the sources share in turn: the frames must be added to the bus before the next
    // source overwrites them.
    float* resampled = registry->GetMixBuffer().data;
    // Comes out below wanted when the data ends inside the block; then just the frames made are
    // added, while the ramp keeps the slope meant for wanted frames.
    const int32_t made = resample(resampled, wanted, buffer, source, device);
    const float* current = spatial ? source->previousGains : target.gains;
    MixSourceChannels(channels, resampled, outputs, destination, current, target.gains, fresh ? 0 : wanted,
                      delay, std::min(made, wanted));
    std::copy(target.gains, target.gains + 9, source->previousGains);
    source->previousPitchFactor = target.pitchFactor;
    source->appliedGain = source->gain;
}

// For 16 bits, 0.5 becomes 16384 and 1.0 becomes 32768, which is held at 32767. NaN is tested
// apart because converting it to an integer is undefined. Float output is not limited to -1..1,
// but infinities and NaN become 0.
void ConvertBlock(const float* mix, int32_t samples, int32_t bytesPerSample, void* block) {
    if (bytesPerSample == 2) {
        auto* out = static_cast<int16_t*>(block);
        for (int32_t i = 0; i < samples; ++i) {
            const float v = mix[i] * 32768.0f;
            out[i] = std::isnan(v) ? 0 : static_cast<int16_t>(std::min(std::max(v, -32768.0f), 32767.0f));
        }
    } else if (bytesPerSample == 4) {
        auto* out = static_cast<float*>(block);
        for (int32_t i = 0; i < samples; ++i)
            out[i] = std::isfinite(mix[i]) ? mix[i] : 0.0f;
    }
}

} // namespace

void Mixer_SetClock(MixerClock clock) {
    s_clock.store(clock != nullptr ? clock : Timing_GetMicroseconds);
}

int64_t Mixer_Now() {
    return s_clock.load()();
}

// On 6 outputs, positions 2 and 3 take half of both channels, so equal left and right samples add
// up to the full level there, while 0 and 4 take the left and 1 and 5 the right.
float ChannelMixCoefficient(int32_t sourceChannels, int32_t outputChannels, int32_t j, int32_t k) {
    if (sourceChannels == 1) return 1.0f;
    if (sourceChannels != 2) return 0.0f;
    const bool left = j == 0;
    switch (outputChannels) {
    case 1:
        return 0.5f;
    case 2:
        return j == k ? 1.0f : 0.0f;
    case 4:
        return (left ? (k == 0 || k == 2) : (k == 1 || k == 3)) ? 1.0f : 0.0f;
    case 6:
        if (k == 2 || k == 3) return 0.5f;
        return (left ? (k == 0 || k == 4) : (k == 1 || k == 5)) ? 1.0f : 0.0f;
    case 8:
        if (k == 2) return 0.707f;
        if (k == (left ? 4 : 5)) return 0.5f;
        return (left ? (k == 0 || k == 6) : (k == 1 || k == 7)) ? 1.0f : 0.0f;
    default:
        return 0.0f;
    }
}

void MixSourceChannels(int32_t sourceChannels, const float* source, int32_t outputChannels,
                       float* destination, const float* current, const float* target, int32_t rampLength,
                       int32_t offset, int32_t count) {
    for (int32_t j = 0; j < sourceChannels; ++j) {
        for (int32_t k = 0; k < outputChannels; ++k) {
            const float f = ChannelMixCoefficient(sourceChannels, outputChannels, j, k);
            float g = f * current[k];
            // Gain step per frame: f 1, current 0.2, target 0.6 and a ramp of 400 frames give
            // 0.001. With a count of 100 the ramp stops near 0.3. A ramp length of 0 avoids the
            // division and holds the current gain.
            const float h = rampLength >= 1 ? (f * target[k] - g) / static_cast<float>(rampLength) : 0.0f;
            const float* in = source + j;
            float* out = destination + static_cast<int64_t>(offset) * outputChannels + k;
            int32_t done = 0;
            if (std::fabs(h) > kRampEpsilon) {
                done = std::min(count, rampLength);
                for (int32_t t = 0; t < done; ++t) {
                    // The sample is scaled before the gain moves, so the first frame has exactly
                    // the starting gain and the target is reached one step after the last ramp
                    // frame.
                    out[static_cast<int64_t>(t) * outputChannels] += g * in[t * sourceChannels];
                    g += h;
                }
            }
            if (std::fabs(g) > kSilentGain) {
                for (int32_t t = done; t < count; ++t)
                    out[static_cast<int64_t>(t) * outputChannels] += g * in[t * sourceChannels];
            }
        }
    }
}

void MixUpdate(ALCdevice_struct* device, void* block, int32_t frames, bool spatial) {
    const int32_t outputs = device != nullptr ? FormatChannelCount(device->format) : 0;
    if (outputs < 1 || frames < 1) return;
    FlushToZeroScope flushToZero;
    // The context is read only under the mixer mutex, which alcDestroyContext waits for: it stays alive
    // for the whole block.
    const AudioBusLock busLock;
    AudioBusManager* registry = g_pAudioBusManager.load();
    if (registry == nullptr || registry->mainBus == nullptr) return;
    const ALContextLock contextLock;
    ALCcontext_struct* context = contextLock.context();
    if (context == nullptr) return;
    // A first pass finds the largest channel count, so the buffers have their size before
    // MixSource takes raw pointers into them.
    int32_t widest = 0;
    for (const ALsource_struct* source = context->firstSource; source != nullptr; source = source->next)
        if (IsSelected(source, device))
            widest = std::max(widest, FormatChannelCount(source->current->format));
    if (registry->ResizeBuffers(widest, outputs, frames)) {
        for (ALsource_struct* source = context->firstSource; source != nullptr; source = source->next)
            if (IsSelected(source, device)) MixSource(source, context, device, registry, frames, spatial);
        AudioBuffer& mix = registry->GetMixBuffer();
        // Resized only after the last source, since until here this buffer held resampled frames.
        // The buses are summed even when no source was selected.
        mix.Resize(outputs, frames);
        // Without memory for the output's width the block stays as it was.
        if (mix.data != nullptr) {
            registry->MixBuses(mix.data, outputs, frames);
            ConvertBlock(mix.data, outputs * frames, FormatBytesPerSample(device->format), block);
            // StartDelay measures the next block's start times from this stamp.
            g_LastMixTime.store(s_clock.load()());
        }
    }
}

void AdvanceSources(ALCdevice_struct* device, int32_t frames) {
    const AudioBusLock busLock;
    const ALContextLock lock;
    ALCcontext_struct* context = lock.context();
    if (context == nullptr || device == nullptr) return;
    for (ALsource_struct* source = context->firstSource; source != nullptr; source = source->next) {
        ALbuffer_struct* buffer = source->current;
        if (source->state != AL_PLAYING || buffer == nullptr) continue;
        const int32_t moved = source->framesThisUpdate >= 1 ? source->framesThisUpdate : frames;
        source->framesThisUpdate = 0;
        // Positions have 14 fraction bits: fraction 8192, step 24576 and 3 frames give 81920,
        // which is 5 whole frames and fraction 0. The sum is 64-bit because a large step times the
        // frames would overflow 32 bits.
        const uint64_t total =
            source->fraction + static_cast<uint64_t>(moved) * SourceStep(source, buffer, device);
        source->fraction = static_cast<uint32_t>(total & (kFractionOne - 1));
        uint64_t before = source->sampleOffset;
        uint64_t offset = before + (total >> 14);
        for (;;) {
            const uint64_t start = buffer->loopStart, end = buffer->loopEnd;
            // Wraps only if the position was before the loop end; a source already past it plays
            // on to the end of the data. With a loop of 100 to 500, offset 1250 becomes (1250 -
            // 500) % 400 + 100 = 450.
            if (source->looping && offset >= end && before < end && start < end) {
                offset = (offset - end) % (end - start) + start;
                continue;
            }
            if (offset < buffer->length) break;
            ALbuffer_struct* next = source->queueFirst != nullptr ? AL_NextQueued(source, buffer) : nullptr;
            // In a queue the surplus carries over: offset 1300 in a buffer of 1000 frames becomes
            // 300 in the next one. The loop repeats, so one block can pass several short buffers,
            // and the last one counts as processed too.
            if (source->queueFirst != nullptr) {
                offset -= buffer->length;
                ++source->buffersProcessed;
            }
            if (next == nullptr) {
                source->state = AL_STOPPED;
                offset = 0;
                break;
            }
            buffer = next;
            // The next buffer is entered from its first frame, so its own loop can apply.
            before = 0;
        }
        source->current = buffer;
        source->sampleOffset = static_cast<uint32_t>(offset);
    }
}
