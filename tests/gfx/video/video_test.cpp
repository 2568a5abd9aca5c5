// Video playback: the YUY2 converters on a table of samples, on every input and against each other,
// the player's state machine over a fake back end (events, looping, closing one or two steps later,
// failures, video_draw before any frame), and the decoding back end playing H.264/AAC and VP8/Vorbis
// files made with the ffmpeg program to their end, in a process that then still decodes Ogg through the
// integer Vorbis library.
#include "gfx/builtins/video_builtins.h"
#include "gfx/video/video_player.h"
#include "gfx/video/yuy2_convert.h"
#include "gfx/video/yuy2_rows.h"

#include "base/memory/memory_manager.h"
#include "gfx/gfx_device.h"
#include "gfx/device/readback.h"
#include "gfx/surface/surface.h"
#include "gfx/texture/texture.h"
#include "runtime/values/ref_array.h"
#include "support/builtin_by_name.h"
#include "support/console_capture.h"
#include "support/fake_video_events.h"
#include "support/heap_failure.h"
#include "support/test_bytes.h"

#include <gtest/gtest.h>
#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

TEST(Yuy2ConvertTest, TableOfSamples) {
    struct Case {
        uint8_t y0, u, y1, v;
        uint8_t first[3], second[3];
    };
    const Case cases[] = {
        {81, 90, 81, 240, {255, 0, 0}, {255, 0, 0}},     // red
        {16, 128, 235, 128, {0, 0, 0}, {255, 255, 255}}, // black and white share their chroma
        {0, 0, 255, 255, {184, 0, 0}, {255, 225, 20}},   // held to 0..255 both ways
        {145, 54, 145, 34, {0, 255, 0}, {0, 255, 0}},    // green
    };
    for (const Case& c : cases) {
        const uint8_t sample[4] = {c.y0, c.u, c.y1, c.v};
        uint8_t out[8] = {};
        Video_ConvertYUY2(sample, 4, 2, 1, 4, out);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(out[k], c.first[k], 1) << int(c.y0) << " channel " << k;
            EXPECT_NEAR(out[4 + k], c.second[k], 1) << int(c.y1) << " channel " << k;
        }
        EXPECT_EQ(out[3], 255);
    }
}

// The converters this machine can run besides the plain one, which the others must match byte for byte.
std::vector<Yuy2Rows> WideConverters() {
    std::vector<Yuy2Rows> wide;
    for (Yuy2Rows rows : {Yuy2Rows::Sse2, Yuy2Rows::Avx2})
        if (Video_Yuy2RowsSupported(rows)) wide.push_back(rows);
    return wide;
}

const char* Name(Yuy2Rows rows) {
    return rows == Yuy2Rows::Plain ? "plain" : rows == Yuy2Rows::Sse2 ? "SSE2" : "AVX2";
}

TEST(Yuy2ConvertTest, EveryInputGivesTheMatrixExactly) {
    // Every (Y, U, V): one frame per U, a row per V, the pairs walking Y up in the first pixel and down
    // in the second; each pixel against the BT.601 formula worked in plain integers, through every
    // converter this machine has.
    const auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
    const int width = 512, height = 256, stride = 2 * width;
    std::vector<uint8_t> sample(size_t(stride) * height), out(size_t(width) * height * 4);
    std::vector<Yuy2Rows> converters = WideConverters();
    converters.push_back(Yuy2Rows::Plain);
    for (Yuy2Rows rows : converters)
        for (int u = 0; u < 256; ++u) {
            for (int v = 0; v < 256; ++v)
                for (int y = 0; y < 256; ++y) {
                    uint8_t* p = &sample[size_t(v) * stride + size_t(y) * 4];
                    p[0] = uint8_t(y), p[1] = uint8_t(u), p[2] = uint8_t(255 - y), p[3] = uint8_t(v);
                }
            Video_ConvertYUY2Using(rows, sample.data(), sample.size(), width, height, stride, out.data());
            int wrong = 0;
            for (int v = 0; v < 256; ++v)
                for (int x = 0; x < width; ++x) {
                    const int c = (x % 2 == 0 ? x / 2 : 255 - x / 2) - 16, d = u - 128, e = v - 128;
                    const uint8_t* got = &out[(size_t(v) * width + size_t(x)) * 4];
                    const int expected[4] = {clamp((298 * c + 409 * e + 128) >> 8),
                                             clamp((298 * c - 100 * d - 208 * e + 128) >> 8),
                                             clamp((298 * c + 516 * d + 128) >> 8), 255};
                    for (int k = 0; k < 4; ++k)
                        if (got[k] != expected[k] && ++wrong <= 3)
                            ADD_FAILURE()
                                << Name(rows) << ": Y " << c + 16 << " U " << u << " V " << v << " channel "
                                << k << ": " << int(got[k]) << " for " << expected[k];
                }
            ASSERT_EQ(wrong, 0) << Name(rows) << ", U " << u;
        }
}

#if defined(__x86_64__)
TEST(Yuy2ConvertTest, WideConvertersMatchThePlainOneOnEveryWidth) {
    // Noise with runs of 0 and 255, on every width up to 80 pixels (whole steps of each converter, the
    // tails they hand down, odd last columns) and on 1080p, each row starting one byte past a multiple
    // of four. The sample ends exactly at the last pixel used (the sanitised build catches a read past
    // it) and the bytes of out past the converted ones must keep their value.
    ASSERT_FALSE(WideConverters().empty()) << "every x86-64 CPU runs the SSE2 converter";
    uint32_t seed = 7;
    const auto noise = [&seed] {
        seed = seed * 1103515245u + 12345u;
        const uint8_t byte = uint8_t(seed >> 23);
        return (seed >> 20) % 5 == 0 ? uint8_t(byte & 1 ? 255 : 0) : byte;
    };
    std::vector<std::pair<int, int>> sizes;
    for (int width = 1; width <= 80; ++width)
        sizes.push_back({width, 3});
    sizes.push_back({1920, 4});
    for (const auto& [width, height] : sizes) {
        const int stride = 2 * width + 5;
        std::vector<uint8_t> sample(size_t(stride) * (height - 1) + size_t(width / 2) * 4);
        for (uint8_t& byte : sample)
            byte = noise();
        std::vector<uint8_t> expected(size_t(width) * height * 4 + 16, 7);
        Video_ConvertYUY2Using(Yuy2Rows::Plain, sample.data(), sample.size(), width, height, stride,
                               expected.data());
        for (Yuy2Rows rows : WideConverters()) {
            std::vector<uint8_t> out(expected.size(), 7);
            Video_ConvertYUY2Using(rows, sample.data(), sample.size(), width, height, stride, out.data());
            const auto [got, want] = std::mismatch(out.begin(), out.end(), expected.begin());
            EXPECT_TRUE(got == out.end())
                << Name(rows) << ", " << width << " wide: byte " << got - out.begin() << " is " << int(*got)
                << " for " << int(*want);
        }
    }
}
#endif

TEST(Yuy2ConvertTest, StrideAndShortSamples) {
    // 1366 pixels wide read from rows of 2 x 1376 bytes: the padding is skipped, not drawn.
    const int width = 1366, height = 2, stride = 2 * 1376;
    std::vector<uint8_t> sample(size_t(stride) * height, 0);
    for (int row = 0; row < height; ++row)
        for (int i = 0; i < width / 2; ++i) {
            uint8_t* p = &sample[size_t(row) * stride + size_t(i) * 4];
            p[0] = p[2] = row == 0 ? 81 : 145, p[1] = row == 0 ? 90 : 54, p[3] = row == 0 ? 240 : 34;
        }
    std::vector<uint8_t> out(size_t(width) * height * 4, 7);
    Video_ConvertYUY2(sample.data(), sample.size(), width, height, stride, out.data());
    EXPECT_EQ(out[(width - 1) * 4], 255) << "the last pixel of the first row is red";
    EXPECT_EQ(out[size_t(width) * 4 + 1], 255) << "the second row starts at its stride: green";

    // A sample that ends inside the second row stops there; the rest keeps its bytes.
    std::fill(out.begin(), out.end(), 7);
    Video_ConvertYUY2(sample.data(), size_t(stride) + 8, width, height, stride, out.data());
    EXPECT_EQ(out[size_t(width) * 4 + 3 * 4], 0) << "the two pairs inside the sample are converted";
    EXPECT_EQ(out[size_t(width) * 4 + 3 * 4 + 1], 255);
    EXPECT_EQ(out[size_t(width) * 4 + 4 * 4], 7);
}

std::vector<std::string> Posted() {
    return FakeVideoEvents::Posted();
}

// A back end that does what the test says: it records the calls and reports events when asked.
class FakeBackend : public VideoBackend {
  public:
    static inline FakeBackend* last = nullptr;
    static inline bool openFails = false;
    std::vector<int64_t> starts;
    int closes = 0;
    VideoBackendListener* listener = nullptr;

    FakeBackend() { last = this; }
    ~FakeBackend() override {
        if (last == this) last = nullptr;
    }
    bool Open(const char*, VideoBackendListener* l, int64_t* duration) override {
        listener = l;
        *duration = 25'000'000; // 2.5 s
        if (!openFails) listener->OnVideoFormat(4, 2, 8);
        return !openFails;
    }
    void Start(int64_t position) override { starts.push_back(position); }
    void Pause() override { Report(VideoEventKind::Paused); }
    void Close() override {
        ++closes;
        Report(VideoEventKind::Closed);
    }
    bool GetPosition(int64_t* position) override {
        *position = 12'340'000;
        return true;
    }
    bool SetVolume(double) override { return true; }
    bool GetVolume(double* volume) override {
        *volume = 0.5;
        return true;
    }
    void Report(VideoEventKind kind, bool failed = false) { listener->OnVideoEvent({kind, failed, 2}); }
};

class VideoPlayerTest : public GfxDeviceTest {
  protected:
    void SetUp() override {
        GfxDeviceTest::SetUp();
        Function_FreeTable();
        Video_InitFunctions();
        FakeBackend::openFails = false;
        events_.emplace([]() -> std::unique_ptr<VideoBackend> { return std::make_unique<FakeBackend>(); });
    }
    void TearDown() override {
        Video_Shutdown();
        events_.reset();
        Function_FreeTable();
        GfxDeviceTest::TearDown();
    }
    static void Open() { CallBuiltin("video_open", {*testvalues::Held::Text("clip.mp4").get()}); }
    static std::vector<double> Draw() {
        testvalues::Held result = CallBuiltin("video_draw");
        std::vector<double> out;
        const RValue* value = result.get();
        if (RValue_GetKind(value) != RVK_ARRAY) return out;
        for (int i = 0; i < value->arr->length; ++i)
            out.push_back(value->arr->items[i].val);
        return out;
    }
    // The bytes at the offsets into the surface's width x height RGBA pixels read 255.
    static void ExpectFullBytes(int surface, int width, int height, std::initializer_list<int> offsets) {
        uint8_t* pixels = GR_Texture_ReadPixelsExt(GR_Texture_GetInfo(GR_Surface_GetTexture(surface))->texture,
                                                   0, 0, width, height);
        ASSERT_NE(pixels, nullptr);
        for (int offset : offsets)
            EXPECT_EQ(pixels[offset], 255) << "byte " << offset;
        MemoryManager_Free(pixels);
    }

    std::optional<FakeVideoEvents> events_;
};

TEST_F(VideoPlayerTest, StartLoopAndCloseFollowTheBackEnd) {
    EXPECT_EQ(Draw(), (std::vector<double>{-1, -1, -1})) << "no player";
    Open();
    ASSERT_NE(FakeBackend::last, nullptr);
    EXPECT_EQ(Video_GetState(), 1);
    EXPECT_EQ(CallBuiltinNumber("video_get_status"), 1);
    EXPECT_EQ(FakeBackend::last->starts, (std::vector<int64_t>{-1}));
    EXPECT_EQ(CallBuiltinNumber("video_get_duration"), 2500);

    // Before any frame: the surface of the video's size, holding zeros.
    const std::vector<double> drawn = Draw();
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0], 0);
    EXPECT_EQ(drawn[2], -1);
    EXPECT_EQ(GR_Surface_GetWidth(static_cast<int>(drawn[1])), 4);

    FakeBackend::last->Report(VideoEventKind::Started);
    EXPECT_EQ(Video_GetState(), 2);
    EXPECT_EQ(Posted(), (std::vector<std::string>{"video_start"}));

    // Looping: the end starts again from 0, and no "video_end" is posted.
    CallBuiltin("video_enable_loop", Reals({1}));
    FakeBackend::last->Report(VideoEventKind::Ended);
    EXPECT_EQ(FakeBackend::last->starts.back(), 0);
    FakeBackend::last->Report(VideoEventKind::Started);
    Video_Update();
    EXPECT_EQ(Posted(), (std::vector<std::string>{"video_start", "video_start"}));

    // A frame arrives and is drawn: two red pixels, two green ones.
    const uint8_t frame[16] = {81, 90, 81, 240, 81, 90, 81, 240, 145, 54, 145, 34, 145, 54, 145, 34};
    FakeBackend::last->listener->OnVideoSample(frame, sizeof frame);
    const int surface = static_cast<int>(Draw()[1]);
    ExpectFullBytes(surface, 4, 2, {0, 4 * 4 + 1});

    // Closing: the next step asks the back end to close; once the close is reported (here at once) the
    // player is released and "video_end" posted, within one or two steps.
    CallBuiltin("video_close");
    EXPECT_EQ(Video_GetState(), 6);
    EXPECT_EQ(Posted().size(), 2u);
    Video_Update();
    EXPECT_EQ(FakeBackend::last, nullptr) << "the back end was released";
    EXPECT_EQ(Video_GetState(), 9);
    EXPECT_EQ(Posted().back(), "video_end");
    EXPECT_EQ(Draw(), (std::vector<double>{-1, -1, -1}));
}

// The back end reports a new format (8 x 1) and a frame of it is converted at once, on its own thread
// (the hook): the frame has the new format whole and is drawn.
TEST_F(VideoPlayerTest, AFrameRightAfterANewFormatHasThatFormatWhole) {
    Open();
    ASSERT_NE(FakeBackend::last, nullptr);
    static VideoBackendListener* listener = nullptr;
    listener = FakeBackend::last->listener;
    g_VideoFormatPoint.Set([] {
        // Eight red pixels.
        const uint8_t frame[16] = {81, 90, 81, 240, 81, 90, 81, 240, 81, 90, 81, 240, 81, 90, 81, 240};
        listener->OnVideoSample(frame, sizeof frame);
    });
    listener->OnVideoFormat(8, 1, 16);
    g_VideoFormatPoint.Set(nullptr);
    const int surface = static_cast<int>(Draw()[1]);
    EXPECT_EQ(GR_Surface_GetWidth(surface), 8);
    ExpectFullBytes(surface, 8, 1, {0, 7 * 4});
}

// A frame of a size the heap refuses (16384 x 16384, 1 GiB) is skipped on the decoder's thread: the
// thread goes on, the lock stays free, and the next frame of a size that fits is drawn.
TEST_F(VideoPlayerTest, AFrameTheHeapRefusesIsSkipped) {
    Open();
    ASSERT_NE(FakeBackend::last, nullptr);
    VideoBackendListener* listener = FakeBackend::last->listener;
    // Two rows of four red pixels.
    const uint8_t frame[16] = {81, 90, 81, 240, 81, 90, 81, 240, 81, 90, 81, 240, 81, 90, 81, 240};
    listener->OnVideoFormat(16384, 16384, 32768);
    std::thread decoder([&] {
        ScopedHeapFailure failing;
        listener->OnVideoSample(frame, sizeof frame);
    });
    decoder.join();
    listener->OnVideoFormat(4, 2, 8);
    listener->OnVideoSample(frame, sizeof frame);
    const int surface = static_cast<int>(Draw()[1]);
    EXPECT_EQ(GR_Surface_GetWidth(surface), 4);
    ExpectFullBytes(surface, 4, 2, {0, 7 * 4});
}

TEST_F(VideoPlayerTest, AFailedEventStillClosesAndASecondOpenWaits) {
    Open();
    FakeBackend* first = FakeBackend::last;
    Open(); // refused while the first plays
    EXPECT_EQ(FakeBackend::last, first);
    first->Report(VideoEventKind::Started, true);
    EXPECT_EQ(Video_GetState(), 6);
    first->Report(VideoEventKind::Started); // silenced
    EXPECT_EQ(Video_GetState(), 6);
    Video_Update();
    Video_Update();
    EXPECT_EQ(Video_GetState(), 9);
    EXPECT_EQ(Posted(), (std::vector<std::string>{"video_end"}));

    FakeBackend::openFails = true;
    Open();
    EXPECT_EQ(CallBuiltinNumber("video_get_status"), 0);
    EXPECT_EQ(Draw(), (std::vector<double>{-1, -1, -1}));
}

// A seek the back end cannot make is reported with its code and changes nothing; a stream error ends the
// video as a failed event does.
TEST_F(VideoPlayerTest, AFailedSeekIsReportedAndAStreamErrorEndsTheVideo) {
    Open();
    FakeBackend* backend = FakeBackend::last;
    backend->Report(VideoEventKind::Capabilities); // seeking possible
    backend->Report(VideoEventKind::Started);
    EXPECT_EQ(CallBuiltinNumber("video_get_status"), 2);
    CallBuiltin("video_seek_to", Reals({1000}));
    EXPECT_EQ(backend->starts.back(), 10'000'000);
    const std::string printed = DebugConsoleOutput([&] {
        backend->listener->OnVideoEvent({VideoEventKind::SeekFailed, false, 0, -38});
    });
    EXPECT_EQ(printed, "Error seeking video 0xffffffda\n");
    EXPECT_EQ(Video_GetState(), 2);
    backend->listener->OnVideoEvent({VideoEventKind::Error, true, 0, -1094995529});
    EXPECT_EQ(Video_GetState(), 6);
    Video_Update();
    Video_Update();
    EXPECT_EQ(Posted().back(), "video_end");
}

// A back end that cannot go on stops on its own: the player shows the stop (no longer playing, nothing
// posted) and still closes and ends as usual.
TEST_F(VideoPlayerTest, ABackEndThatStopsLeavesThePlayerStopped) {
    Open();
    FakeBackend* backend = FakeBackend::last;
    backend->Report(VideoEventKind::Started);
    ASSERT_EQ(CallBuiltinNumber("video_get_status"), 2);
    backend->Report(VideoEventKind::Stopped);
    EXPECT_EQ(Video_GetState(), 4);
    EXPECT_EQ(CallBuiltinNumber("video_get_status"), 0);
    Video_Update();
    EXPECT_EQ(Posted(), (std::vector<std::string>{"video_start"}));
    CallBuiltin("video_close");
    Video_Update();
    Video_Update();
    EXPECT_EQ(Video_GetState(), 9);
    EXPECT_EQ(Posted().back(), "video_end");
}

// The decoding back end on files made by the ffmpeg program.
class VideoFileTest : public VideoPlayerTest {
  protected:
    void SetUp() override {
        VideoPlayerTest::SetUp();
        events_.emplace(); // the decoding back end
        folder_ = std::filesystem::temp_directory_path() / ("hc_video_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        VideoPlayerTest::TearDown();
        std::filesystem::remove_all(folder_);
    }
    // A half-second clip of one colour with a tone; empty when the ffmpeg program cannot make it.
    std::string Make(const char* name, const char* colour, const char* codecs) {
        const std::string path = (folder_ / name).string();
        const std::string command = std::string("ffmpeg -loglevel error -y -f lavfi -i color=c=") + colour +
                                    ":s=64x48:d=0.5:r=25 -f lavfi -i sine=f=440:d=0.5 " + codecs +
                                    " -shortest '" + path + "' < /dev/null";
        return std::system(command.c_str()) == 0 ? path : std::string();
    }
    // Plays the file to "video_end", drawing every few milliseconds; the colour in the middle of the last
    // picture drawn.
    Rgba Play(const std::string& path, double volume = 1) {
        Video_Open(path.c_str());
        if (volume != 1) Video_SetVolume(volume);
        Rgba seen = {-1, -1, -1, -1};
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < limit) {
            Video_Update();
            const std::vector<double> drawn = Draw();
            if (drawn.size() == 3 && drawn[0] == 0) {
                const int surface = static_cast<int>(drawn[1]);
                const CTexture* record = GR_Texture_GetInfo(GR_Surface_GetTexture(surface));
                if (uint8_t* pixels = GR_Texture_ReadPixelsExt(record->texture, 32, 24, 1, 1)) {
                    if (pixels[3] == 255) seen = {pixels[0], pixels[1], pixels[2], pixels[3]};
                    MemoryManager_Free(pixels);
                }
            }
            const std::vector<std::string> posted = Posted();
            if (!posted.empty() && posted.back() == "video_end") break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return seen;
    }
    std::filesystem::path folder_;
};

// A video whose pictures cannot be decoded ends, even looping: the back end reports the broken stream.
TEST_F(VideoFileTest, ABrokenStreamEndsALoopingVideo) {
    const std::string path = (folder_ / "broken.ivf").string();
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i color=c=red:s=64x48:d=1:r=25 -c:v libvpx '" +
                           path + "' < /dev/null").c_str()),
              0);
    // Every frame's bytes overwritten; the file's header and the frames' own headers kept.
    std::vector<uint8_t> bytes = FileBytes(path);
    ASSERT_FALSE(bytes.empty());
    ASSERT_GT(bytes.size(), 32u);
    for (size_t at = size_t{bytes[6]} | size_t{bytes[7]} << 8; at + 12 <= bytes.size();) {
        const size_t size = size_t{bytes[at]} | size_t{bytes[at + 1]} << 8 | size_t{bytes[at + 2]} << 16;
        for (size_t i = at + 12; i < std::min(at + 12 + size, bytes.size()); ++i)
            bytes[i] = 0xFF;
        at += 12 + size;
    }
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    Video_Open(path.c_str());
    ASSERT_NE(Video_GetState(), 0);
    Video_SetLooping(true);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < limit && (Posted().empty() || Posted().back() != "video_end")) {
        Video_Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(Posted().empty());
    EXPECT_EQ(Posted().back(), "video_end");
}

// A volume of any size plays: an infinite one over silence is silence, not a number the sound cannot hold.
TEST_F(VideoFileTest, AnInfiniteVolumeOverSilencePlaysToTheEnd) {
    const std::string path = (folder_ / "quiet.webm").string();
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i color=c=lime:s=16x16:d=0.1:r=25 -f lavfi -i "
                           "anullsrc=r=44100:cl=stereo -c:v libvpx -c:a libvorbis -shortest '" + path +
                           "' < /dev/null").c_str()),
              0);
    Play(path, HUGE_VAL);
    const std::vector<std::string> posted = Posted();
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted.back(), "video_end");
}

TEST_F(VideoFileTest, FilesPlayToTheirEndInTheirColours) {
    struct Case {
        const char* name;
        const char* colour;
        const char* codecs;
        Rgba expected;
    };
    const Case cases[] = {
        {"red.mp4", "red", "-c:v libx264 -pix_fmt yuv420p -c:a aac", {255, 0, 0, 255}},
        {"blue.webm", "blue", "-c:v libvpx -c:a libvorbis", {0, 0, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeVideoEvents::Clear();
        const std::string path = Make(c.name, c.colour, c.codecs);
        ASSERT_FALSE(path.empty()) << "ffmpeg could not make the clip";
        const Rgba seen = Play(path);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(seen[k], c.expected[k], 12) << "channel " << k;
        const std::vector<std::string> posted = Posted();
        ASSERT_FALSE(posted.empty());
        EXPECT_EQ(posted.front(), "video_start");
        EXPECT_EQ(posted.back(), "video_end");
    }

    // The same process still decodes Ogg through the integer Vorbis library that the audio layer uses:
    // the half-second tone comes out whole and audible.
    const std::string tone = (folder_ / "tone.ogg").string();
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i sine=f=440:d=0.5:sample_rate=44100 "
                           "-c:a libvorbis '" + tone + "' < /dev/null").c_str()),
              0);
    FILE* file = std::fopen(tone.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    OggVorbis_File decoder;
    ASSERT_EQ(ov_open(file, &decoder, nullptr, 0), 0);
    ASSERT_EQ(ov_info(&decoder, -1)->rate, 44100);
    const int channels = ov_info(&decoder, -1)->channels;
    long bytes = 0;
    int peak = 0;
    for (;;) {
        int16_t block[4096];
        int section = 0;
        const long got = ov_read(&decoder, reinterpret_cast<char*>(block), sizeof(block), &section);
        ASSERT_GE(got, 0);
        if (got == 0) break;
        for (long i = 0; i < got / 2; ++i)
            peak = std::max(peak, std::abs(int(block[i])));
        bytes += got;
    }
    ov_clear(&decoder); // closes the file
    EXPECT_NEAR(double(bytes) / (2.0 * channels), 22050.0, 1024.0);
    EXPECT_GT(peak, 4000);
}

} // namespace
