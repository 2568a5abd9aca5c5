// A capture back end for tests, installed for its lifetime: a scripted list of device names, and
// streams opened by name to which the test delivers packets itself, as the capture thread would.
#pragma once

#include "platform/media/audio_capture.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

class FakeCapture final : public AudioCaptureBackend {
  public:
    explicit FakeCapture(std::vector<std::string> deviceNames = {}) : names(std::move(deviceNames)) {
        AudioCapture_SetBackend(this);
    }
    ~FakeCapture() override { AudioCapture_SetBackend(nullptr); }
    FakeCapture(const FakeCapture&) = delete;
    FakeCapture& operator=(const FakeCapture&) = delete;

    int32_t ListDevices(AudioCaptureVisitor visit, void* user) override {
        for (size_t i = 0; i < names.size(); ++i)
            visit(user, static_cast<int32_t>(i), names[i].c_str());
        return static_cast<int32_t>(names.size());
    }

    AudioCaptureStream* Open(const char* name, AudioCaptureCallback callback, void* user) override {
        if (std::find(names.begin(), names.end(), name) == names.end()) return nullptr;
        streams.push_back(std::make_unique<Stream>(Stream{name, callback, user}));
        return reinterpret_cast<AudioCaptureStream*>(streams.back().get());
    }

    void Close(AudioCaptureStream* stream) override {
        streams.erase(std::remove_if(streams.begin(), streams.end(),
                                     [&](const auto& s) {
                                         return reinterpret_cast<AudioCaptureStream*>(s.get()) == stream;
                                     }),
                      streams.end());
    }

    // Hands the packet to every open stream (to those of the name, when one is given).
    void Deliver(const AudioCapturePacket& packet, const char* name = nullptr) {
        for (const auto& stream : streams)
            if (name == nullptr || stream->name == name) stream->callback(stream->user, packet);
    }

    // A packet over the samples (kept by the caller) of the format.
    template <typename Sample>
    static AudioCapturePacket Packet(const std::vector<Sample>& samples, int32_t channels, int32_t rate,
                                     bool silent = false) {
        AudioCapturePacket packet;
        packet.channels = channels;
        packet.bits = static_cast<int32_t>(sizeof(Sample) * 8);
        packet.rate = rate;
        packet.frames = static_cast<int32_t>(samples.size()) / channels;
        packet.silent = silent;
        packet.data = samples.data();
        packet.bytes = static_cast<int32_t>(samples.size() * sizeof(Sample));
        return packet;
    }

    struct Stream {
        std::string name;
        AudioCaptureCallback callback;
        void* user;
    };
    std::vector<std::string> names;
    std::vector<std::unique_ptr<Stream>> streams;
};
