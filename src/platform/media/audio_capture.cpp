// Audio capture over SDL2 audio.
#include "platform/media/audio_capture.h"

#include <SDL.h>

#include <atomic>

// Opens a named SDL capture device and turns each buffer SDL delivers into a packet for the
// caller's callback. Open fills the stream record before unpausing the device, because SdlCallback
// reads it on SDL's thread without a lock. Close ends that thread before freeing the record. The
// rest of the program reaches this through AudioCapture_Backend, which prefers an installed back
// end.
struct AudioCaptureStream {
    SDL_AudioDeviceID device = 0;
    int32_t rate = 16000;
    AudioCaptureCallback callback = nullptr;
    void* user = nullptr;
};

namespace {

constexpr int kCaptureRate = 16000;
constexpr Uint16 kPacketFrames = 1024;

void SdlCallback(void* raw, Uint8* stream, int length) {
    const auto* capture = static_cast<const AudioCaptureStream*>(raw);
    AudioCapturePacket packet;
    packet.channels = 1;
    packet.bits = 32;
    packet.rate = capture->rate;
    // A mono float frame is 4 bytes, so a 4096-byte buffer holds 1024 frames.
    packet.frames = length / 4;
    // This is SDL's own buffer, valid only during the call, so a callback that keeps the samples
    // must copy them.
    packet.data = stream;
    packet.bytes = length;
    capture->callback(capture->user, packet);
}

class SdlCaptureBackend final : public AudioCaptureBackend {
  public:
    int32_t ListDevices(AudioCaptureVisitor visit, void* user) override {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
        const int count = SDL_GetNumAudioDevices(1);
        for (int i = 0; i < count; ++i)
            visit(user, i, SDL_GetAudioDeviceName(i, 1));
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        // SDL may answer -1 when it cannot tell the count; the loop then visits nothing and the
        // result is 0.
        return count > 0 ? count : 0;
    }

    AudioCaptureStream* Open(const char* name, AudioCaptureCallback callback, void* user) override {
        // SDL would take a null name as a request for a default device, so it is refused here.
        if (name == nullptr || callback == nullptr) return nullptr;
        // Made before the subsystem is raised: a refused allocation leaves its count as it was.
        auto* stream = new AudioCaptureStream();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            delete stream;
            return nullptr;
        }
        stream->callback = callback;
        stream->user = user;
        SDL_AudioSpec wanted{};
        wanted.freq = kCaptureRate;
        wanted.format = AUDIO_F32SYS;
        wanted.channels = 1;
        wanted.samples = kPacketFrames;
        wanted.callback = SdlCallback;
        wanted.userdata = stream;
        SDL_AudioSpec obtained{};
        stream->device = SDL_OpenAudioDevice(name, 1, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        if (stream->device == 0) {
            delete stream;
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return nullptr;
        }
        // The device opens paused, so the rate SDL settled on is stored before the first packet
        // can read it.
        stream->rate = obtained.freq;
        SDL_PauseAudioDevice(stream->device, 0);
        return stream;
    }

    void Close(AudioCaptureStream* stream) override {
        if (stream == nullptr) return;
        // Waits for the callback thread to end.
        SDL_CloseAudioDevice(stream->device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        delete stream;
    }
};

SdlCaptureBackend s_sdl;
std::atomic<AudioCaptureBackend*> s_backend{nullptr};

} // namespace

AudioCaptureBackend& AudioCapture_Backend() {
    AudioCaptureBackend* installed = s_backend.load();
    return installed != nullptr ? *installed : s_sdl;
}

void AudioCapture_SetBackend(AudioCaptureBackend* backend) {
    s_backend.store(backend);
}
