// Capture packets and buffer sounds over any bytes. Mode 0: a packet of any header (channels, bits,
// rate, frames, silent and recording flags) over the input's bytes goes through the capture
// converter into a ring, which is then read out: only whole samples may come back; what came back is
// then used as a game uses a recording: put in a buffer and played as a buffer sound of 16-bit mono at
// the capture rate, mixed on the offline device. Mode 1: a buffer
// sound of any parameters over a buffer made exactly of the input's bytes is played, and queued three
// times on a play queue, on the offline device: the mixer must never read outside the buffer.
//
// Input: a mode byte; mode 0: channels, bits, rate (4 bytes), frames (4), flags, then the packet's
// bytes; mode 1: buffer kind, data type, rate (4), offset (2), length (2), channels, used size (2),
// frames to mix (2), loop flag, then the buffer's bytes.
#include "audio/audio_system.h"
#include "audio/audio_tick.h"
#include "audio/device/alc_device_offline.h"
#include "audio/device/capture_converter.h"
#include "audio/queue/buffer_sound.h"
#include "audio/queue/play_queue.h"
#include "audio/voice/audio_play_params.h"
#include "audio/voice/noise.h"
#include "base/console/console.h"
#include "base/containers/ring_buffer.h"
#include "builtins/ds/ds_tables.h"
#include "io/async_queue.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"
#include "runtime/registries/code_variable.h"
#include "runtime/state/loaded_game.h"
#include "runtime/state/runner_settings.h"
#include "runtime/values/code_error.h"
#include "support/global_world.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

ALCdevice_offline* s_device = nullptr;

int32_t I32(const uint8_t* bytes) {
    uint32_t value = 0;
    std::memcpy(&value, bytes, 4);
    return static_cast<int32_t>(value);
}

int16_t I16(const uint8_t* bytes) {
    return static_cast<int16_t>(bytes[0] | (bytes[1] << 8));
}

void Capture(const uint8_t* data, size_t size) {
    constexpr size_t kHeader = 11;
    if (size < kHeader) return;
    AudioCapturePacket packet;
    packet.channels = static_cast<int8_t>(data[0]);
    packet.bits = data[1];
    packet.rate = I32(data + 2);
    packet.frames = I32(data + 6);
    packet.silent = (data[10] & 1) != 0;
    const bool recording = (data[10] & 2) != 0;
    // An exact copy, so that a read past the packet is caught.
    std::vector<uint8_t> bytes(data + kHeader, data + size);
    packet.data = bytes.empty() ? nullptr : bytes.data();
    packet.bytes = static_cast<int32_t>(bytes.size());
    static CaptureConverter converter;
    RingBuffer ring(64000);
    converter.Convert(packet, recording, ring);
    static uint8_t out[64000];
    if (ring.Available() % 2 != 0) std::abort();
    const int32_t got = static_cast<int32_t>(ring.Read(out, sizeof out));
    if (got % 2 != 0) std::abort();
    // The recording as the game gets it: a buffer of the samples, played back.
    auto* memory = static_cast<uint8_t*>(std::malloc(got > 0 ? static_cast<size_t>(got) : 1));
    std::memcpy(memory, out, static_cast<size_t>(got));
    const int32_t id = Buffer_CreateFromMemory(memory, got, false, buffer_fixed, 1);
    const int32_t sound = Audio_CreateBufferSound(id, buffer_s16, kCaptureRate, 0, got, 0);
    if (sound >= 0) {
        AudioPlayParams params;
        params.InitPlain(sound, 0.0f, false);
        Audio_PlaySound(params);
        static int16_t block[2 * 1024];
        s_device->Render(block, 1024);
        Audio_FreeBufferSound(sound);
    }
    Buffer_DestroyIndex(id);
    std::free(memory);
}

void BufferSound(const uint8_t* data, size_t size) {
    ALCdevice_offline& device = *s_device;
    constexpr size_t kHeader = 16;
    if (size < kHeader) return;
    const int32_t kinds[4] = {buffer_fixed, buffer_grow, buffer_wrap, buffer_vbuffer};
    const int32_t kind = kinds[data[0] % 4];
    const int32_t dataType = data[1] % 6;
    const int32_t rate = I32(data + 2);
    const int32_t offset = I16(data + 6);
    const int32_t length = I16(data + 8);
    const int32_t channels = static_cast<int8_t>(data[10]) % 4;
    const int32_t used = static_cast<uint16_t>(I16(data + 11));
    const int32_t frames = static_cast<uint16_t>(I16(data + 13)) % 8192 + 1;
    const bool loop = (data[15] & 1) != 0;
    const size_t bytes = size - kHeader;
    // A block of exactly the buffer's size, so that a read past it is caught.
    auto* memory = static_cast<uint8_t*>(std::malloc(bytes > 0 ? bytes : 1));
    std::memcpy(memory, data + kHeader, bytes);
    const int32_t id = Buffer_CreateFromMemory(memory, static_cast<int32_t>(bytes), false, kind, 1);
    Buffer_GetFromIndex(id)->usedSize = std::min<int32_t>(used, static_cast<int32_t>(bytes));
    std::vector<int16_t> block(static_cast<size_t>(frames) * 2);

    const int32_t sound = Audio_CreateBufferSound(id, dataType, rate, offset, length, channels);
    if (sound >= 0) {
        AudioPlayParams params;
        params.InitPlain(sound, 0.0f, loop);
        Audio_PlaySound(params);
        device.Render(block.data(), frames);
        Audio_FreeBufferSound(sound);
    }
    const int32_t queue = Audio_CreatePlayQueue(dataType, rate, channels);
    if (queue >= 0) {
        for (int i = 0; i < 3; ++i)
            Audio_QueueBufferSound(queue, id, offset, length);
        AudioPlayParams params;
        params.InitPlain(queue, 0.0f, loop);
        Audio_PlaySound(params);
        device.Render(block.data(), frames);
        Audio_Tick();
        device.Render(block.data(), frames);
        Audio_FreePlayQueue(queue);
    }
    HTTP_ProcessAsync();
    DS_FreeAll();
    Buffer_DestroyIndex(id);
    std::free(memory);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ReleaseConsole().SetAvailable(false);
    DebugConsole().SetAvailable(false);
    g_CodeErrorsMuted = true;
    MakeGlobalWorld();
    Code_Variable_InitTables(0, 0);
    Buffer_InitMutexes();
    g_LoadedGame.audio = true;
    g_RunnerSettings.noAudio = false;
    static ALCdevice_offline device(AL_FORMAT_STEREO16, 48000);
    s_device = &device;
    Audio_Init(&device);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    if ((data[0] & 1) == 0) {
        Capture(data + 1, size - 1);
    } else {
        BufferSound(data + 1, size - 1);
    }
    return 0;
}
