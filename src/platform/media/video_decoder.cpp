// The decoding video back end: FFmpeg's demuxers and its own decoders (picked by codec id, never a
// wrapper of another library: the Vorbis wrapper shares its names with the integer Vorbis library the
// engine links), one thread that reads packets, converts pictures to YUY2 and hands each to the listener
// when the presentation clock reaches it, and the sound resampled to 16-bit stereo on an audio output of
// its own. The clock is the sound output's: it counts the frames the output consumed while playing (and
// the wall clock when there is no sound), so pictures follow the sound.
#include "platform/media/audio_out.h"
#include "platform/media/video_backend.h"
#include "platform/media/video_clock.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kOutputRate = 48000;
constexpr int kOutputChannels = 2;
constexpr int64_t kUnitsPerSecond = 10000000; // 100-nanosecond units
// Decoded sound kept ahead of the output at most (frames); the reader waits while more is queued.
constexpr size_t kMaxQueuedFrames = kOutputRate * 2;

const AVCodec* FindDecoder(AVCodecID id) {
    void* iterator = nullptr;
    while (const AVCodec* codec = av_codec_iterate(&iterator))
        if (av_codec_is_decoder(codec) && codec->id == id && std::strncmp(codec->name, "lib", 3) != 0)
            return codec;
    return nullptr;
}

AVCodecContext* OpenDecoder(const AVStream* stream) {
    const AVCodec* codec = FindDecoder(stream->codecpar->codec_id);
    if (codec == nullptr) return nullptr;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (context == nullptr) return nullptr;
    if (avcodec_parameters_to_context(context, stream->codecpar) < 0 ||
        avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        return nullptr;
    }
    return context;
}

class DecoderBackend final : public VideoBackend {
  public:
    ~DecoderBackend() override {
        Stop();
        sws_freeContext(scaler_);
        swr_free(&resampler_);
        avcodec_free_context(&video_);
        avcodec_free_context(&audio_);
        avformat_close_input(&format_);
    }

    bool Open(const char* path, VideoBackendListener* listener, int64_t* duration) override {
        listener_ = listener;
        if (avformat_open_input(&format_, path, nullptr, nullptr) < 0) return false;
        if (avformat_find_stream_info(format_, nullptr) < 0) return false;
        videoStream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        audioStream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (videoStream_ >= 0) video_ = OpenDecoder(format_->streams[videoStream_]);
        if (audioStream_ >= 0) audio_ = OpenDecoder(format_->streams[audioStream_]);
        if (video_ == nullptr) videoStream_ = -1;
        if (audio_ == nullptr) audioStream_ = -1;
        if (video_ == nullptr && audio_ == nullptr) return false;
        if (video_ != nullptr) {
            width_ = video_->width, height_ = video_->height;
            if (width_ <= 0 || height_ <= 0 || width_ > 16384 || height_ > 16384) return false;
            // H.264 pictures are laid out in rows of whole 16-pixel blocks. A YUY2 row holds whole pixel
            // pairs of 4 bytes: the scaler writes the last pair of an odd width whole.
            const int rowPixels = video_->codec_id == AV_CODEC_ID_H264 ? (width_ + 15) & ~15 : width_;
            stride_ = 4 * ((rowPixels + 1) / 2);
            listener_->OnVideoFormat(width_, height_, stride_);
        }
        if (audio_ != nullptr && !OpenSound()) {
            avcodec_free_context(&audio_);
            audioStream_ = -1;
        }
        // A length past what the units can count is held at the longest they do.
        int64_t units = 0;
        if (format_->duration > 0 && __builtin_mul_overflow(format_->duration, kUnitsPerSecond / AV_TIME_BASE, &units))
            units = INT64_MAX;
        *duration = units;
        seekable_ = format_->pb != nullptr && (format_->pb->seekable & AVIO_SEEKABLE_NORMAL) != 0;
        thread_ = std::thread([this] { Run(); });
        return true;
    }

    void Start(int64_t position) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (position >= 0) seekTo_ = position;
        startAsked_ = true;
        changed_.notify_all();
    }

    void Pause() override {
        std::lock_guard<std::mutex> lock(mutex_);
        pauseAsked_ = true;
        changed_.notify_all();
    }

    void Close() override {
        Stop();
        listener_->OnVideoEvent({VideoEventKind::Closed, false, 0});
    }

    bool GetPosition(int64_t* position) override {
        *position = clock_.Units();
        return true;
    }

    bool SetVolume(double volume) override {
        volume_ = volume;
        return output_ != nullptr;
    }

    bool GetVolume(double* volume) override {
        *volume = volume_;
        return output_ != nullptr;
    }

  private:
    bool OpenSound() {
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        if (swr_alloc_set_opts2(&resampler_, &stereo, AV_SAMPLE_FMT_S16, kOutputRate, &audio_->ch_layout,
                                audio_->sample_fmt, audio_->sample_rate, 0, nullptr) < 0 ||
            swr_init(resampler_) < 0)
            return false;
        AudioOutFormat format;
        format.frequency = kOutputRate;
        format.channels = kOutputChannels;
        format.blockFrames = 1024;
        output_ = AudioOut_Open(format, &DecoderBackend::FillSound, this);
        if (output_ != nullptr) clock_.DriveByOutput(kOutputRate);
        return output_ != nullptr;
    }

    // The output's thread: queued sound while playing (silence when the queue runs dry), counted into the
    // clock either way, so that the clock runs at the output's rate.
    static void FillSound(void* user, void* samples, int frames) {
        auto* self = static_cast<DecoderBackend*>(user);
        if (!self->playing_) return;
        auto* out = static_cast<int16_t*>(samples);
        const double volume = std::max(0.0, self->volume_.load());
        {
            std::lock_guard<std::mutex> lock(self->soundMutex_);
            const size_t take = std::min(self->sound_.size(), size_t(frames) * kOutputChannels);
            for (size_t i = 0; i < take; ++i) {
                // An infinite volume (any script number) times a silent sample is NaN: silence.
                const double v = self->sound_.front() * volume;
                out[i] = std::isnan(v) ? 0 : static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
                self->sound_.pop_front();
            }
        }
        self->clock_.AddFrames(frames);
    }

    void Stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
            changed_.notify_all();
        }
        if (thread_.joinable()) thread_.join();
        if (output_ != nullptr) AudioOut_Close(output_);
        output_ = nullptr;
    }

    void Post(VideoEventKind kind, uint32_t capabilities = 0) {
        listener_->OnVideoEvent({kind, false, capabilities});
    }

    // The stream cannot be read or its pictures decoded: playback stops for good, reported with the cause.
    void Fail(int status) {
        playing_ = false;
        clock_.Run(false);
        broken_ = true;
        listener_->OnVideoEvent({VideoEventKind::Error, true, 0, status});
    }

    // Applies the commands asked for; false when the thread must end.
    bool TakeCommands() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (quit_) return false;
        if (pauseAsked_) {
            pauseAsked_ = false;
            if (playing_) {
                playing_ = false;
                clock_.Run(false);
            }
            lock.unlock();
            Post(VideoEventKind::Paused);
            lock.lock();
        }
        if (startAsked_) {
            startAsked_ = false;
            const int64_t seek = seekTo_;
            seekTo_ = -1;
            lock.unlock();
            const int status = seek >= 0 && !broken_ ? Seek(seek) : 0;
            if (status < 0) {
                // Playback goes on (or stays paused) where it was.
                listener_->OnVideoEvent({VideoEventKind::SeekFailed, false, 0, status});
            } else if (!broken_) {
                clock_.Run(true);
                playing_ = true;
                ended_ = false;
                Post(VideoEventKind::Started);
            }
            lock.lock();
        }
        return !quit_;
    }

    // 0, or the demuxer's error code when it cannot seek (then nothing changed).
    int Seek(int64_t units) {
        const int64_t target = units / (kUnitsPerSecond / AV_TIME_BASE);
        const int status = av_seek_frame(format_, -1, target, AVSEEK_FLAG_BACKWARD);
        if (status < 0) return status;
        if (video_ != nullptr) avcodec_flush_buffers(video_);
        if (audio_ != nullptr) avcodec_flush_buffers(audio_);
        {
            std::lock_guard<std::mutex> lock(soundMutex_);
            sound_.clear();
        }
        clock_.Set(units);
        endOfFile_ = false;
        return 0;
    }

    // Waits while paused, ended or asked nothing; false when the thread must end.
    bool WaitForPlay() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return quit_ || startAsked_ || pauseAsked_; });
        return !quit_;
    }

    // Waits until the clock reaches the picture's time (or a command arrives); false to drop the picture.
    bool WaitUntil(int64_t units) {
        while (clock_.Units() < units) {
            std::unique_lock<std::mutex> lock(mutex_);
            if (quit_ || startAsked_ || pauseAsked_) return false;
            changed_.wait_for(lock, std::chrono::milliseconds(2));
        }
        return true;
    }

    void ShowPicture(const AVFrame* frame) {
        const AVRational base = format_->streams[videoStream_]->time_base;
        const int64_t pts = frame->best_effort_timestamp;
        const int64_t units =
            pts == AV_NOPTS_VALUE ? clock_.Units() : av_rescale_q(pts, base, {1, int(kUnitsPerSecond)});
        if (!WaitUntil(units)) return;
        scaler_ = sws_getCachedContext(scaler_, frame->width, frame->height,
                                       static_cast<AVPixelFormat>(frame->format), width_, height_,
                                       AV_PIX_FMT_YUYV422, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (scaler_ == nullptr) return;
        picture_.assign(size_t(stride_) * size_t(height_), 0);
        uint8_t* planes[4] = {picture_.data(), nullptr, nullptr, nullptr};
        int strides[4] = {stride_, 0, 0, 0};
        sws_scale(scaler_, frame->data, frame->linesize, 0, frame->height, planes, strides);
        listener_->OnVideoSample(picture_.data(), picture_.size());
    }

    void QueueSound(const AVFrame* frame) {
        const int capacity = swr_get_out_samples(resampler_, frame->nb_samples);
        if (capacity <= 0) return;
        std::vector<int16_t> samples(size_t(capacity) * kOutputChannels);
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(samples.data())};
        const int made = swr_convert(resampler_, out, capacity,
                                     const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        if (made <= 0) return;
        std::lock_guard<std::mutex> lock(soundMutex_);
        sound_.insert(sound_.end(), samples.begin(), samples.begin() + size_t(made) * kOutputChannels);
    }

    size_t QueuedFrames() {
        std::lock_guard<std::mutex> lock(soundMutex_);
        return sound_.size() / kOutputChannels;
    }

    // Sends a packet (null: the end) to a decoder and handles every frame it gives back. A picture the
    // video decoder refuses breaks the stream; a refused sound packet is only a gap in the sound.
    void Decode(AVCodecContext* context, const AVPacket* packet, AVFrame* frame) {
        const int sent = avcodec_send_packet(context, packet);
        if (sent < 0 && packet != nullptr) {
            if (context == video_ && sent != AVERROR(EAGAIN)) Fail(sent);
            return;
        }
        while (avcodec_receive_frame(context, frame) >= 0) {
            if (context == video_)
                ShowPicture(frame);
            else if (output_ != nullptr)
                QueueSound(frame);
            av_frame_unref(frame);
            if (quit_) return;
        }
    }

    void Run() {
        Post(VideoEventKind::Capabilities, seekable_ ? 2u : 0u);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        // Without them nothing can be read: the back end stops, waiting for its close.
        if (packet == nullptr || frame == nullptr) {
            broken_ = true;
            Post(VideoEventKind::Stopped);
        }
        while (TakeCommands()) {
            if (!playing_ || ended_ || broken_) {
                if (!WaitForPlay()) break;
                continue;
            }
            if (endOfFile_) {
                // The last pictures are shown; the end comes when the queued sound has played.
                if (QueuedFrames() == 0 || output_ == nullptr) {
                    ended_ = true;
                    Post(VideoEventKind::Ended);
                } else {
                    std::unique_lock<std::mutex> lock(mutex_);
                    changed_.wait_for(lock, std::chrono::milliseconds(5));
                }
                continue;
            }
            if (output_ != nullptr && QueuedFrames() > kMaxQueuedFrames) {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait_for(lock, std::chrono::milliseconds(5));
                continue;
            }
            if (const int read = av_read_frame(format_, packet); read < 0) {
                if (read != AVERROR_EOF) {
                    Fail(read);
                    continue;
                }
                endOfFile_ = true;
                if (video_ != nullptr) Decode(video_, nullptr, frame);
                if (audio_ != nullptr) Decode(audio_, nullptr, frame);
                if (video_ != nullptr) avcodec_flush_buffers(video_);
                if (audio_ != nullptr) avcodec_flush_buffers(audio_);
                continue;
            }
            if (packet->stream_index == videoStream_)
                Decode(video_, packet, frame);
            else if (packet->stream_index == audioStream_)
                Decode(audio_, packet, frame);
            av_packet_unref(packet);
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
        playing_ = false;
    }

    VideoBackendListener* listener_ = nullptr;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    int videoStream_ = -1, audioStream_ = -1;
    int width_ = 0, height_ = 0, stride_ = 0;
    bool seekable_ = false;
    SwsContext* scaler_ = nullptr;
    SwrContext* resampler_ = nullptr;
    AudioOut* output_ = nullptr;
    std::vector<uint8_t> picture_;

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<bool> quit_{false};
    bool startAsked_ = false, pauseAsked_ = false;
    int64_t seekTo_ = -1;
    bool endOfFile_ = false, ended_ = false;
    std::atomic<bool> broken_{false}; // the stream failed (or cannot be read at all): nothing more plays

    std::atomic<bool> playing_{false};
    std::atomic<double> volume_{1.0};
    VideoClock clock_;
    std::mutex soundMutex_;
    std::deque<int16_t> sound_;
};

} // namespace

std::unique_ptr<VideoBackend> Video_CreateDecoderBackend() {
    return std::make_unique<DecoderBackend>();
}
