// A stand-in for what video playback reaches above the graphics (gfx/video/video_player.h): the events it
// posts ("video_start", "video_end"), recorded in order from any thread, and the back end a test plays
// through (the decoding back end when none is given). Installed while a FakeVideoEvents lives.
#pragma once

#include "gfx/video/video_player.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class FakeVideoEvents {
  public:
    explicit FakeVideoEvents(std::unique_ptr<VideoBackend> (*createBackend)() = nullptr) {
        Clear();
        VideoLink link;
        link.postEvent = [](const char* type) {
            std::lock_guard<std::mutex> lock(Mutex());
            Events().emplace_back(type);
        };
        link.createBackend = createBackend;
        Video_SetLink(link);
    }
    ~FakeVideoEvents() { Video_SetLink({}); }
    FakeVideoEvents(const FakeVideoEvents&) = delete;
    FakeVideoEvents& operator=(const FakeVideoEvents&) = delete;

    // The events posted so far, in order.
    static std::vector<std::string> Posted() {
        std::lock_guard<std::mutex> lock(Mutex());
        return Events();
    }
    static void Clear() {
        std::lock_guard<std::mutex> lock(Mutex());
        Events().clear();
    }

  private:
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<std::string>& Events() {
        static std::vector<std::string> events;
        return events;
    }
};
