// libFuzzer target of the decoding video back end: the input is written to a file that the back end
// opens, plays from the start, pauses, seeks into and closes, while a listener checks that every sample
// holds the rows of the announced format and reads each of its bytes. Playing runs on the back end's
// threads at the real rate, so each input gets a short budget of wall time before it is closed.
#include "platform/media/video_backend.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

std::string s_path;

class CheckingListener final : public VideoBackendListener {
  public:
    void OnVideoEvent(const VideoBackendEvent& event) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (event.kind == VideoEventKind::Ended || event.kind == VideoEventKind::Error ||
            event.kind == VideoEventKind::Stopped)
            finished_ = true;
        changed_.notify_all();
    }

    void OnVideoFormat(int width, int height, int stride) override {
        if (width <= 0 || height <= 0 || stride < 2 * width) std::abort();
        width_ = width, height_ = height, stride_ = stride;
    }

    void OnVideoSample(const uint8_t* bytes, size_t length) override {
        // A sample shorter than its rows would make the converter stop early; never one without a format.
        if (stride_ == 0 || length < size_t(stride_) * size_t(height_ - 1) + size_t(2 * width_)) std::abort();
        uint32_t sum = 0;
        for (size_t i = 0; i < length; ++i)
            sum += bytes[i];
        sink_ = sink_ + sum;
    }

    // Waits until the back end reports an end or a failure, or the budget runs out.
    void WaitForEnd(std::chrono::milliseconds budget) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, budget, [&] { return finished_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool finished_ = false;
    std::atomic<int> width_{0}, height_{0}, stride_{0};
    std::atomic<uint32_t> sink_{0};
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    char path[] = "/tmp/hc_video_fuzz_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) std::abort();
    close(fd);
    s_path = path;
    std::atexit([] { std::remove(s_path.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        FILE* file = std::fopen(s_path.c_str(), "wb");
        if (file == nullptr) std::abort();
        if (size != 0 && std::fwrite(data, 1, size, file) != size) std::abort();
        std::fclose(file);
    }
    CheckingListener listener;
    std::unique_ptr<VideoBackend> backend = Video_CreateDecoderBackend();
    int64_t duration = 0;
    if (backend->Open(s_path.c_str(), &listener, &duration)) {
        if (duration < 0) std::abort();
        double volume = 0;
        backend->SetVolume(0.5);
        backend->GetVolume(&volume);
        backend->Start(0);
        listener.WaitForEnd(std::chrono::milliseconds(60));
        backend->Pause();
        int64_t position = 0;
        backend->GetPosition(&position);
        backend->Start(duration / 2);
        listener.WaitForEnd(std::chrono::milliseconds(60));
        backend->Close();
    }
    return 0;
}
