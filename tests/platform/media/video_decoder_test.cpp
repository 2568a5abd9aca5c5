// The decoding video back end on files made by the ffmpeg program: the rows it announces hold what
// FFmpeg's scaler writes into them, and a length past what its units count is held at the longest.
#include "platform/media/video_backend.h"
#include "support/test_bytes.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// What the back end announces on opening.
struct FormatListener final : VideoBackendListener {
    int width = 0, height = 0, stride = 0;
    void OnVideoEvent(const VideoBackendEvent&) override {}
    void OnVideoFormat(int w, int h, int rowBytes) override { width = w, height = h, stride = rowBytes; }
    void OnVideoSample(const uint8_t*, size_t) override {}
};

class VideoDecoderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() / ("hc_decoder_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // The file made by the ffmpeg program from a lavfi source and the output options; empty on failure.
    std::string Make(const char* name, const std::string& options) {
        const std::string path = (folder_ / name).string();
        const std::string command = "ffmpeg -loglevel error -y -f lavfi -i " + options + " '" + path + "' < /dev/null";
        return std::system(command.c_str()) == 0 ? path : std::string();
    }
    // Opens the file with a back end that is then destroyed; false when it does not open.
    static bool Open(const std::string& path, FormatListener* listener, int64_t* duration) {
        std::unique_ptr<VideoBackend> backend = Video_CreateDecoderBackend();
        return backend->Open(path.c_str(), listener, duration);
    }

    std::filesystem::path folder_;
};

// A picture of an odd width in a layout other than 4:2:0 goes through the scaler's general writer,
// which writes the last pixel pair of every row whole: rows of 2 x width bytes would let the last row
// run 2 bytes past the picture.
TEST_F(VideoDecoderTest, RowsHoldTheScalersLastPairOfAnOddWidth) {
    const std::string path = Make("odd.nut", "color=c=red:s=66x48:d=0.1:r=25 -vf format=yuv444p,crop=65:48:0:0 -c:v rawvideo");
    ASSERT_FALSE(path.empty()) << "ffmpeg could not make the clip";
    FormatListener format;
    int64_t duration = 0;
    ASSERT_TRUE(Open(path, &format, &duration));
    ASSERT_EQ(format.width, 65);
    ASSERT_EQ(format.height, 48);

    // The scaler's rows of such a picture into a block of the announced size, guarded behind.
    const int w = format.width, h = format.height;
    std::vector<uint8_t> planes(size_t(3) * w * h, 128);
    const uint8_t* source[4] = {planes.data(), planes.data() + w * h, planes.data() + 2 * w * h, nullptr};
    const int sourceStrides[4] = {w, w, w, 0};
    const size_t picture = size_t(format.stride) * size_t(h);
    std::vector<uint8_t> block(picture + 16, 0xAA);
    SwsContext* scaler = sws_getContext(w, h, AV_PIX_FMT_YUV444P, w, h, AV_PIX_FMT_YUYV422, SWS_BILINEAR, nullptr,
                                        nullptr, nullptr);
    ASSERT_NE(scaler, nullptr);
    uint8_t* rows[4] = {block.data(), nullptr, nullptr, nullptr};
    const int rowStrides[4] = {format.stride, 0, 0, 0};
    sws_scale(scaler, source, sourceStrides, 0, h, rows, rowStrides);
    sws_freeContext(scaler);
    EXPECT_TRUE(std::all_of(block.begin() + static_cast<std::ptrdiff_t>(picture), block.end(),
                            [](uint8_t byte) { return byte == 0xAA; }))
        << "stride " << format.stride;
}

// A file that announces a length past what 100-nanosecond units can count (10^12 seconds) has the
// longest length they hold.
TEST_F(VideoDecoderTest, ALengthPastTheCountableIsTheLongest) {
    const std::string path = Make("long.webm", "color=c=lime:s=16x16:d=0.1:r=25 -c:v libvpx");
    ASSERT_FALSE(path.empty()) << "ffmpeg could not make the clip";
    // The segment's duration: element 0x4489 holding an 8-byte big-endian float of milliseconds.
    std::vector<uint8_t> bytes = FileBytes(path);
    ASSERT_FALSE(bytes.empty());
    const uint8_t element[3] = {0x44, 0x89, 0x88};
    const auto at = std::search(bytes.begin(), bytes.end(), element, element + 3);
    ASSERT_NE(at, bytes.end());
    const double milliseconds = 1e15;
    uint64_t word = 0;
    std::memcpy(&word, &milliseconds, 8);
    for (int i = 0; i < 8; ++i)
        at[3 + i] = static_cast<uint8_t>(word >> (56 - 8 * i));
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    FormatListener format;
    int64_t duration = 0;
    ASSERT_TRUE(Open(path, &format, &duration));
    EXPECT_EQ(duration, INT64_MAX);
}

} // namespace
