// The video player's state crossing threads: a back end that reports events and frames from a thread of
// its own while the main thread steps the player, as the decoding back end does, and the decoding back
// end itself on a clip made by the ffmpeg program. Built alone under ThreadSanitizer too
// (tsan_video_player).
#include "gfx/video/video_player.h"
#include "support/fake_video_events.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// Reports the start, 200 frames of 4 x 2 pixels and the end from its own thread.
class ThreadedBackend : public VideoBackend {
  public:
    ~ThreadedBackend() override { Join(); }
    bool Open(const char*, VideoBackendListener* listener, int64_t* duration) override {
        listener_ = listener;
        *duration = 0;
        listener_->OnVideoFormat(4, 2, 8);
        return true;
    }
    void Start(int64_t) override {
        thread_ = std::thread([this] {
            listener_->OnVideoEvent({VideoEventKind::Started, false, 0});
            const std::vector<uint8_t> frame(16, 128);
            for (int i = 0; i < 200 && !closing_; ++i)
                listener_->OnVideoSample(frame.data(), frame.size());
            listener_->OnVideoEvent({VideoEventKind::Ended, false, 0});
        });
    }
    void Pause() override {}
    void Close() override {
        closing_ = true;
        Join();
        listener_->OnVideoEvent({VideoEventKind::Closed, false, 0});
    }
    bool GetPosition(int64_t* position) override {
        *position = 0;
        return true;
    }
    bool SetVolume(double) override { return true; }
    bool GetVolume(double* volume) override {
        *volume = 1;
        return true;
    }

  private:
    void Join() {
        if (thread_.joinable()) thread_.join();
    }
    VideoBackendListener* listener_ = nullptr;
    std::thread thread_;
    std::atomic<bool> closing_{false};
};

TEST(VideoThreadsTest, EventsFromAnotherThreadReachTheEnd) {
    const FakeVideoEvents events(
        []() -> std::unique_ptr<VideoBackend> { return std::make_unique<ThreadedBackend>(); });
    Video_Open("clip");
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Video_GetState() != 9 && std::chrono::steady_clock::now() < limit) {
        Video_Update();
        std::this_thread::yield();
    }
    EXPECT_EQ(Video_GetState(), 9);
    EXPECT_EQ(FakeVideoEvents::Posted(), (std::vector<std::string>{"video_start", "video_end"}));
    Video_Shutdown();
}

// The decoding back end's reading thread and its sound output's thread against the main thread, which
// steps the player and pauses, resumes, seeks, sets the volume and reads the position meanwhile.
TEST(VideoThreadsTest, TheDecodingBackEndPlaysWhileTheMainThreadStepsIt) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("hc_video_threads_" + std::to_string(::getpid()) + ".webm");
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i color=c=green:s=64x48:d=0.5:r=25 -f lavfi "
                           "-i sine=f=440:d=0.5 -c:v libvpx -c:a libvorbis -shortest '" +
                           path.string() + "' < /dev/null")
                              .c_str()),
              0);
    const FakeVideoEvents events; // the decoding back end
    Video_Open(path.string().c_str());
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int step = 0; Video_GetState() != 9 && std::chrono::steady_clock::now() < limit; ++step) {
        Video_Update();
        if (step % 40 == 10) Video_Pause();
        if (step % 40 == 15) Video_Resume();
        if (step == 20 && Video_CanSeek()) Video_SeekTo(100.0);
        Video_SetVolume(step % 2 == 0 ? 0.5 : 1.0);
        Video_GetVolume();
        Video_GetPosition();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(Video_GetState(), 9);
    EXPECT_EQ(FakeVideoEvents::Posted().back(), "video_end");
    Video_Shutdown();
    std::filesystem::remove(path);
}

} // namespace
