// The capture device's packet converter: turns one packet of the endpoint's format into signed 16-bit
// mono at 16000 Hz and writes it into the ring buffer. A packet goes through two fixed blocks (8192
// bytes of staging, 2048 samples), in pieces when it is larger, so nothing is allocated per packet.
// Handled formats: 32-bit float mono or stereo at any rate, and 16-bit mono (copied as it is at 16000
// Hz, else converted). The rate conversion takes output sample i from frame (i x step) >> 14 of the
// packet, step = rate / 16000 x 16384 (no interpolation). Stereo frames give the mean of left and
// right. Silent packets, and every packet while not recording, give zeros of the packet's length. A
// packet of any other format is dropped with "Unhandled input format : %d channels, %d bits per
// sample" on the debug console. Only whole samples go into the ring; what does not fit is dropped.
#pragma once

#include "platform/media/audio_capture.h"

#include <cstdint>

class RingBuffer;

constexpr int32_t kCaptureRate = 16000;
constexpr int32_t kCaptureStagingBytes = 8192;
constexpr int32_t kCaptureSampleBlock = 2048;

class CaptureConverter {
  public:
    // Converts the packet into ring; recording clear writes zeros.
    void Convert(const AudioCapturePacket& packet, bool recording, RingBuffer& ring);

  private:
    void Flush(RingBuffer& ring);

    uint8_t m_staging[kCaptureStagingBytes] = {};
    int16_t m_samples[kCaptureSampleBlock] = {};
    int32_t m_count = 0;
};
