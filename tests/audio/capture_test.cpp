// The capture device over a scripted back end: packets of each format converted to 16-bit mono at
// 16000 Hz into the ring, the device list with its 1024-byte limit, opening by exact name, and the
// sample count query.
#include "audio/device/alc_capture.h"
#include "audio/device/alc_device_offline.h"
#include "audio/device/alc_device_output.h"
#include "support/console_capture.h"
#include "support/fake_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A device named "mic", open and recording.
class Capture : public ::testing::Test {
  protected:
    // The device list is requested before the open, the same order as in the list test below.
    // Fatal checks stop here if there is no device to record with.
    void SetUp() override {
        ASSERT_NE(alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER), nullptr);
        device = alcCaptureOpenDevice("mic", 16000, AL_FORMAT_MONO16, kCaptureBufferSamples);
        ASSERT_NE(device, nullptr);
        alcCaptureStart(device);
    }
    void TearDown() override { EXPECT_TRUE(alcCaptureCloseDevice(device)); }

    // The count starts at -1, so a query that writes nothing cannot pass for an empty ring.
    int32_t Waiting() {
        int32_t count = -1;
        alcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 1, &count);
        return count;
    }
    // Takes everything that waits, so the ring is empty afterwards. The call counts in samples but
    // returns bytes, two for each sample.
    std::vector<int16_t> ReadAll() {
        std::vector<int16_t> samples(static_cast<size_t>(Waiting()));
        const int32_t bytes = alcCaptureSamples(device, samples.data(), static_cast<int32_t>(samples.size()));
        EXPECT_EQ(bytes, static_cast<int32_t>(samples.size() * 2));
        return samples;
    }

    // Built with the fixture, before SetUp asks for the device names.
    FakeCapture fake{{"mic", "Line In"}};
    ALCdevice_struct* device = nullptr;
};

// A sine and not a straight ramp: neighbouring values differ, so a dropped or repeated sample
// shows. Values stay within the given scale, and every scale used is below 1, so nothing is
// clamped.
std::vector<float> Ramp(size_t n, float scale) {
    std::vector<float> values(n);
    for (size_t i = 0; i < n; ++i)
        values[i] = std::sin(static_cast<float>(i) * 0.37f) * scale;
    return values;
}

// The cast cuts toward zero: 0.5 gives 16383.5 and so 16383. The value must lie within -1 to 1;
// the out-of-range row therefore spells out its results.
int16_t Scaled(float value) {
    return static_cast<int16_t>(value * 32767.0f);
}

TEST_F(Capture, EachFormatBecomes16BitMonoAt16000Hz) {
    const std::vector<float> stereo = Ramp(960, 0.9f); // 480 frames
    const std::vector<float> mono = Ramp(300, 0.5f);
    const std::vector<float> long8k = Ramp(3000, 0.7f);  // 6000 samples at 8000 Hz: pieces
    const std::vector<float> long16k = Ramp(5000, 0.7f); // 20000 bytes: pieces of the staging block
    const std::vector<float> wild = {2.0f, -2.0f, std::nanf("")};
    std::vector<int16_t> shorts(400);
    // The subtraction wraps in size_t up to i = 135, and the cast brings the negative value back:
    // 0 gives -5000, 135 gives -5, 399 gives 9763.
    for (size_t i = 0; i < shorts.size(); ++i)
        shorts[i] = static_cast<int16_t>(i * 37 - 5000);

    std::vector<int16_t> want48k, wantMono, want8k, want16k, wantShorts8k;
    // 48000 / 16000 = 3, so frames 0, 3, 6 and so on are taken, 160 in all. Left and right are
    // scaled first, then averaged, and only the average is cut to an integer.
    for (size_t frame = 0; frame < 480; frame += 3)
        want48k.push_back(
            static_cast<int16_t>((stereo[2 * frame] * 32767.0f + stereo[2 * frame + 1] * 32767.0f) * 0.5f));
    for (float value : mono)
        wantMono.push_back(Scaled(value));
    // At half the output rate each input sample is used twice, so 3000 become 6000.
    for (size_t i = 0; i < 6000; ++i)
        want8k.push_back(Scaled(long8k[i / 2]));
    for (float value : long16k)
        want16k.push_back(Scaled(value));
    for (size_t i = 0; i < 800; ++i)
        wantShorts8k.push_back(shorts[i / 2]);

    struct Row {
        const char* what;
        AudioCapturePacket packet;
        std::vector<int16_t> want;
    };
    // A step of 16384 is one input frame per output sample, so 48000 Hz gives 3 x 16384 = 49152.
    const std::vector<Row> rows = {
        {"48 kHz stereo float: step 49152, every third frame", FakeCapture::Packet(stereo, 2, 48000),
         want48k},
        {"16 kHz mono float: step 16384, every frame", FakeCapture::Packet(mono, 1, 16000), wantMono},
        {"silent packet", FakeCapture::Packet(mono, 1, 16000, true), std::vector<int16_t>(300, 0)},
        {"16-bit mono at 16 kHz, copied", FakeCapture::Packet(shorts, 1, 16000), shorts},
        {"16-bit mono at 8 kHz, converted", FakeCapture::Packet(shorts, 1, 8000), wantShorts8k},
        {"8 kHz float, more than one sample block", FakeCapture::Packet(long8k, 1, 8000), want8k},
        {"more than one staging block", FakeCapture::Packet(long16k, 1, 16000), want16k},
        {"out of range and NaN: held to 16 bits, NaN 0",
         FakeCapture::Packet(wild, 1, 16000),
         {32767, -32768, 0}},
    };
    // ReadAll empties the ring after each packet, so a row sees only its own samples.
    for (const Row& row : rows) {
        fake.Deliver(row.packet);
        EXPECT_EQ(ReadAll(), row.want) << row.what;
    }

    // A packet arriving after the stop still adds its 300 samples to the count, but as silence.
    alcCaptureStop(device);
    fake.Deliver(FakeCapture::Packet(mono, 1, 16000));
    EXPECT_EQ(ReadAll(), std::vector<int16_t>(300, 0)) << "a stopped recording writes zeros";

    // 16-bit input is accepted in mono only; a stereo packet is reported and adds nothing to the
    // ring.
    const std::vector<int16_t> stereoShorts(100, 7);
    const std::string printed =
        DebugConsoleOutput([&] { fake.Deliver(FakeCapture::Packet(stereoShorts, 2, 16000)); });
    EXPECT_EQ(printed, "Unhandled input format : 2 channels, 16 bits per sample\n");
    EXPECT_EQ(Waiting(), 0);
}

TEST_F(Capture, AFullRingKeepsWholeSamplesAndTheCountQueryFollowsItsRules) {
    // Three packets of 16000 samples need 96000 bytes. Only 63999 are free, which holds 31999
    // samples (63998 bytes); the odd byte stays unused so that no sample is split.
    const std::vector<float> second = Ramp(16000, 0.25f);
    for (int i = 0; i < 3; ++i)
        fake.Deliver(FakeCapture::Packet(second, 1, 16000));
    EXPECT_EQ(Waiting(), 31999) << "63999 bytes free: whole samples only";
    int32_t untouched = 123;
    // A size of 0 leaves no room for the answer, so nothing may be written.
    alcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 0, &untouched);
    EXPECT_EQ(untouched, 123);
    // The unknown parameter is printed in decimal: 0x1234 is 4660.
    const std::string printed = DebugConsoleOutput([&] { alcGetIntegerv(device, 0x1234, 1, &untouched); });
    EXPECT_EQ(printed, "QXOpenAl alcGetIntegerv currently does not support parameter 4660\n");
    ALCdevice_offline output;
    alcGetIntegerv(&output, ALC_CAPTURE_SAMPLES, 1, &untouched);
    EXPECT_EQ(untouched, 0) << "an output device captures nothing";
    EXPECT_EQ(alcCaptureSamples(&output, &untouched, 1), 0);
}

TEST(CaptureList, NamesFitIn1024BytesAndOpenByExactName) {
    // Each long name takes 401 bytes with its terminator: two make 802, a third would need 1203.
    // The "d" would still fit, but the list stops at the first name that does not.
    FakeCapture fake({std::string(400, 'a'), std::string(400, 'b'), std::string(400, 'c'), "d"});
    std::string printed;
    const char* list = nullptr;
    printed = DebugConsoleOutput([&] { list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER); });
    EXPECT_EQ(printed, "out of space for device string 2\n");
    EXPECT_EQ(std::string(list), std::string(400, 'a'));
    EXPECT_EQ(std::string(list + 401), std::string(400, 'b'));
    // The second name's terminator is at 801, so this is the extra zero that closes the list.
    EXPECT_EQ(list[802], '\0') << "the list ends after the names that fitted";

    fake.names = {"USB Mic"};
    // The list is requested again so that it holds the new name before the opens below.
    alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    // The name must match in case too.
    printed = DebugConsoleOutput([&] { EXPECT_EQ(alcCaptureOpenDevice("usb mic", 16000, 0, 0), nullptr); });
    EXPECT_EQ(printed, "could not find device usb mic\n");
    // A rate, format and size of 0 do not stop the open.
    ALCdevice_struct* device = alcCaptureOpenDevice("USB Mic", 0, 0, 0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(fake.streams.size(), 1u);
    printed =
        DebugConsoleOutput([&] { EXPECT_EQ(alcGetString(device, ALC_CAPTURE_DEVICE_SPECIFIER), nullptr); });
    EXPECT_EQ(printed, "QXOpenAl alcGetString currently does not support getting the name of a device\n");
    EXPECT_TRUE(alcCaptureCloseDevice(device));
    EXPECT_TRUE(fake.streams.empty()) << "closing stops the stream";
    fake.names.clear();
    EXPECT_EQ(*alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER), '\0') << "no names: an empty list";
}

} // namespace
