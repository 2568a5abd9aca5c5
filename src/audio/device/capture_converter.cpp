#include "audio/device/capture_converter.h"

#include "base/console/console.h"
#include "base/containers/ring_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kFractionOne = 16384;

// x 32767 truncated toward zero, held to 16 bits (NaN: 0).
int16_t ToSample(float value) {
    const float scaled = value * 32767.0f;
    if (std::isnan(scaled)) return 0;
    return static_cast<int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

// The step through the packet's frames per output sample, 1/16384 frame; 0 for a rate that gives none.
uint64_t StepFor(int32_t rate) {
    const double step =
        std::floor(static_cast<float>(rate) / static_cast<float>(kCaptureRate) * kFractionOne);
    if (!(step >= 1.0)) return 0;
    return static_cast<uint64_t>(std::min(step, 4294967295.0));
}

} // namespace

void CaptureConverter::Flush(RingBuffer& ring) {
    // What a full ring cannot take is dropped: the reader is late, and the newest samples wait for no one.
    (void)ring.Write(m_samples, static_cast<uint32_t>(m_count) * 2, 2);
    m_count = 0;
}

void CaptureConverter::Convert(const AudioCapturePacket& packet, bool recording, RingBuffer& ring) {
    const bool floats = packet.bits == 32 && (packet.channels == 1 || packet.channels == 2);
    const bool shorts = packet.bits == 16 && packet.channels == 1;
    if (!floats && !shorts) {
        DebugConsole().Output("Unhandled input format : %d channels, %d bits per sample\n", packet.channels,
                              packet.bits);
        return;
    }
    const int32_t frameBytes = packet.channels * packet.bits / 8;
    const int64_t available = packet.data != nullptr && packet.bytes > 0 ? packet.bytes / frameBytes : 0;
    const int64_t frames = std::min<int64_t>(std::max(packet.frames, 0), available);
    const bool zeros = packet.silent || !recording;
    // 16-bit mono at the capture rate is copied as it is: a step of one frame.
    const uint64_t step = shorts && packet.rate == kCaptureRate ? kFractionOne : StepFor(packet.rate);
    if (frames == 0 || step == 0) return;
    const int64_t pieceFrames = kCaptureStagingBytes / frameBytes;
    const auto* source = static_cast<const uint8_t*>(packet.data);
    uint64_t output = 0; // the packet's next output sample
    m_count = 0;
    for (int64_t first = 0; first < frames; first += pieceFrames) {
        const int64_t count = std::min(pieceFrames, frames - first);
        const size_t bytes = static_cast<size_t>(count * frameBytes);
        if (zeros)
            std::memset(m_staging, 0, bytes);
        else
            std::memcpy(m_staging, source + first * frameBytes, bytes);
        for (;;) {
            const uint64_t frame = output * step / kFractionOne;
            if (frame >= static_cast<uint64_t>(first + count)) break;
            const int64_t at = static_cast<int64_t>(frame) - first;
            int16_t sample = 0;
            if (shorts) {
                std::memcpy(&sample, m_staging + at * 2, 2);
            } else if (packet.channels == 1) {
                float value = 0.0f;
                std::memcpy(&value, m_staging + at * 4, 4);
                sample = ToSample(value);
            } else {
                float pair[2] = {};
                std::memcpy(pair, m_staging + at * 8, 8);
                const float mean = (pair[0] * 32767.0f + pair[1] * 32767.0f) * 0.5f;
                sample = std::isnan(mean) ? 0 : static_cast<int16_t>(std::clamp(mean, -32768.0f, 32767.0f));
            }
            m_samples[m_count++] = sample;
            ++output;
            if (m_count == kCaptureSampleBlock) Flush(ring);
        }
    }
    if (m_count > 0) Flush(ring);
}
