// The output device: it opens the system output when one is there, falls back to the null device with
// one line on the release console, and mixes on its own thread so that sources play to their end.
#include "audio/audio_bus_manager.h"
#include "audio/device/al.h"
#include "audio/device/al_records.h"
#include "audio/device/alc_device_output.h"
#include "platform/media/audio_out.h"
#include "support/audio_driver.h"
#include "support/gc_test_world.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// Two ways into the device layer are checked here: opening a device alone, and having the layer
// set up a device with a current context. An AudioDriver is constructed before each opening to
// decide whether the system output can be had, so the same calls can be expected to succeed or to
// fall back. Standard output is captured around the opening and searched for the fallback line,
// which has to match whole, line end included. The mixing tests then let the device's own thread
// run, and tear everything down before the bus manager they made goes out of scope.
constexpr char kFallbackLine[] =
    "Could not initialize audio output device.  Falling back to use dummy output.\n";

size_t CountOf(const std::string& text, const std::string& line) {
    size_t count = 0;
    // The search resumes one character after the last match, which is enough to leave that match
    // behind; overlapping matches would count too, so "aa" is found twice in "aaa".
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++count;
    return count;
}

TEST(OutputDevice, OpensTheSystemOutputOrFallsBackOnce) {
    struct Case {
        const char* driver;
        bool null;
    };
    // Both rows pass the same device name to alcOpenDevice, so the result can differ only through
    // the driver. The name "null" does not ask for the null device: the first row expects the
    // system output.
    for (const Case& c : {Case{"dummy", false}, Case{"no-such-driver", true}}) {
        SCOPED_TRACE(c.driver);
        AudioDriver driver(c.driver);
        testing::internal::CaptureStdout();
        ALCdevice_struct* device = alcOpenDevice("null");
        // The capture ends before the first assertion. Google Test allows one capture of standard
        // output at a time, and a failure message printed during it would be swallowed.
        const std::string printed = testing::internal::GetCapturedStdout();
        // An ASSERT, because the lines below dereference the device.
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(static_cast<ALCdevice_output*>(device)->IsNullDevice(), c.null);
        EXPECT_EQ(CountOf(printed, kFallbackLine), c.null ? 1u : 0u);
        EXPECT_EQ(device->format, AL_FORMAT_STEREO16);
        EXPECT_EQ(device->frequency, 48000);
        EXPECT_EQ(device->outputChannels, 2);
        EXPECT_STREQ(alcGetString(device, ALC_DEVICE_SPECIFIER), "QXOpenAL Device");
        // A query other than the specifier answers null rather than an empty string, and so does
        // the specifier when no device is given, as checked after the loop.
        EXPECT_EQ(alcGetString(device, 0x1004), nullptr);
        EXPECT_TRUE(alcCloseDevice(device));
    }
    EXPECT_EQ(alcGetString(nullptr, ALC_DEVICE_SPECIFIER), nullptr);
}

TEST(OutputDevice, FollowsTheSystemMixFormat) {
    struct Case {
        const char* what;
        AudioMixFormat mix;
        int32_t format;
        int32_t frequency;
        int32_t channels;
    };
    // Where a mix cannot be taken as it is, only the part concerned changes. Six channels of 24
    // bits open as stereo float but keep 48000 Hz, while 4000 Hz becomes 48000 and leaves the
    // 16-bit stereo format alone.
    const Case cases[] = {
        {"float stereo at 44100 Hz", {44100, 2, 32, true}, AL_FORMAT_STEREO_FLOAT32, 44100, 2},
        {"float 5.1", {48000, 6, 32, true}, AL_FORMAT_51CHN32, 48000, 6},
        {"16-bit 7.1", {96000, 8, 16, false}, AL_FORMAT_71CHN16, 96000, 8},
        {"float 6.1", {48000, 7, 32, true}, AL_FORMAT_61CHN32, 48000, 7},
        {"8-bit quad, mixed in 16 bits", {22050, 4, 8, false}, AL_FORMAT_QUAD16, 22050, 4},
        {"24-bit samples: stereo float", {48000, 6, 24, false}, AL_FORMAT_STEREO_FLOAT32, 48000, 2},
        {"three channels: mono", {32000, 3, 16, false}, AL_FORMAT_MONO16, 32000, 1},
        {"a rate the output does not take", {4000, 2, 16, false}, AL_FORMAT_STEREO16, 48000, 2},
    };
    for (const char* driverName : {"dummy", "no-such-driver"}) {
        AudioDriver driver(driverName);
        // The comparison goes through std::string because == on two char pointers would compare
        // addresses, not text.
        const bool system = std::string(driverName) == "dummy";
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(driverName) + ": " + c.what);
            // A new device for each row, destroyed at the end of the pass, so no format is carried
            // over from the row before.
            ALCdevice_output device;
            device.OpenOutput(&c.mix, false);
            EXPECT_EQ(device.IsNullDevice(), !system);
            // The null device keeps the layer's defaults whatever the system said.
            EXPECT_EQ(device.format, system ? c.format : AL_FORMAT_STEREO16);
            EXPECT_EQ(device.frequency, system ? c.frequency : 48000);
            EXPECT_EQ(device.outputChannels, system ? c.channels : 2);
        }
    }
    // Asked directly, the format function keeps 8 bits, although the 8-bit quad mix above opens a
    // 16-bit device. Five channels have no layout of their own here and become mono, as three do
    // in the table.
    EXPECT_EQ(ALC_DeviceFormatForMix(false, 8, 2), AL_FORMAT_STEREO8);
    EXPECT_EQ(ALC_DeviceFormatForMix(false, 8, 5), AL_FORMAT_MONO8);
}

TEST(OutputDevice, SixOneAndSevenOneReachTheOutputWithTheBacksBeforeTheSides) {
    // Each sample holds its position in the layer's order: front left, front right, centre, LFE, side
    // left, side right, then the back speakers.
    std::vector<int16_t> sevenOne;
    std::vector<float> sixOne;
    // Two frames, so that a reordering that stopped after the first one, or ran across the frame
    // border, would show.
    for (int frame = 0; frame < 2; ++frame) {
        for (int16_t k = 0; k < 8; ++k)
            sevenOne.push_back(k);
        for (int k = 0; k < 7; ++k)
            sixOne.push_back(static_cast<float>(k));
    }
    // The count is in frames: 2 frames of 8 channels cover all 16 samples.
    ALC_ToOutputOrder(sevenOne.data(), 2, AL_FORMAT_71CHN16);
    ALC_ToOutputOrder(sixOne.data(), 2, AL_FORMAT_61CHN32);
    // In 7.1 the pairs trade places: positions 4, 5, 6, 7 come out as 6, 7, 4, 5.
    EXPECT_EQ(sevenOne, (std::vector<int16_t>{0, 1, 2, 3, 6, 7, 4, 5, 0, 1, 2, 3, 6, 7, 4, 5}));
    // With a single back speaker it is a rotation of three: 4, 5, 6 come out as 6, 4, 5.
    EXPECT_EQ(sixOne, (std::vector<float>{0, 1, 2, 3, 6, 4, 5, 0, 1, 2, 3, 6, 4, 5}));
    std::vector<int16_t> fiveOne = {0, 1, 2, 3, 4, 5};
    // 5.1 has no separate back speakers behind its sides, so its samples must stay where they are.
    ALC_ToOutputOrder(fiveOne.data(), 1, AL_FORMAT_51CHN16);
    EXPECT_EQ(fiveOne, (std::vector<int16_t>{0, 1, 2, 3, 4, 5}));
}

// Like audio shut-down: the device goes first, then the context.
void ShutDown() {
    // Both pointers are fetched first: once no context is current, nothing here would lead to the
    // context or its device any more.
    ALCcontext_struct* context = alcGetCurrentContext();
    ALCdevice_struct* device = context->device;
    alcMakeContextCurrent(nullptr);
    EXPECT_TRUE(alcCloseDevice(device));
    // The context outlives its device in this order, so destroying it has to work after the device
    // has been closed.
    alcDestroyContext(context);
}

TEST(OutputDevice, InitDefaultOpensTheLayerOnceWhileItsDeviceIsOpen) {
    AudioDriver driver("no-such-driver");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(alcInitDefault(nullptr, nullptr));
    ALCcontext_struct* context = alcGetCurrentContext();
    ASSERT_NE(context, nullptr);
    EXPECT_FALSE(alcInitDefault(nullptr, nullptr));
    // One capture spans both calls, so a second opening would have printed the line twice.
    EXPECT_EQ(CountOf(testing::internal::GetCapturedStdout(), kFallbackLine), 1u)
        << "the second call opens nothing";
    EXPECT_EQ(alcGetCurrentContext(), context);
    ShutDown();

    int32_t argc = 0;
    char* argv[] = {nullptr};
    // The arguments are accepted both null or both given; one without the other is refused. The
    // layer has just been shut down, so this refusal cannot come from a device that is still open.
    EXPECT_FALSE(alcInitDefault(&argc, nullptr));
    EXPECT_FALSE(alcInitDefault(nullptr, argv));
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(alcInitDefault(&argc, argv)) << "open again once its device has been closed";
    testing::internal::GetCapturedStdout();
    ShutDown();
}

class OutputDeviceMixing : public gctest::World {};

TEST_F(OutputDeviceMixing, NullDeviceMixesSourcesToTheirEnd) {
    AudioDriver driver("no-such-driver");
    // Declared before the device opens and destroyed after ShutDown, so a bus manager exists for
    // as long as the device's thread mixes.
    AudioBusManager registry;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(alcInitDefault(nullptr, nullptr));
    testing::internal::GetCapturedStdout();
    ALCcontext_struct* context = alcGetCurrentContext();

    // 1600 frames at 48000 Hz: one block of the null device.
    std::vector<int16_t> samples(1600, 1000);
    uint32_t buffer = 0;
    uint32_t source = 0;
    alGenBuffers(1, &buffer);
    // The size is in bytes: 1600 samples of 2 bytes make 3200.
    alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), static_cast<int32_t>(samples.size() * 2), 48000);
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, static_cast<int32_t>(buffer));
    alSourcePlay(source);

    int32_t state = AL_PLAYING;
    // The sound lasts about 33 ms. The deadline only keeps a source that never stops from hanging
    // the run; the check after the loop then fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (state == AL_PLAYING && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        alGetSourcei(source, AL_SOURCE_STATE, &state);
    }
    EXPECT_EQ(state, AL_STOPPED);
    ASSERT_EQ(alcGetCurrentContext(), context);
    ShutDown();
}

// A device the caller keeps plays on while its context is destroyed: a block being mixed (which holds
// the mixer mutex) ends before the context is freed, and blocks after that find no context.
TEST_F(OutputDeviceMixing, AContextIsDestroyedOnlyOnceTheBlockBeingMixedEnds) {
    AudioDriver driver("no-such-driver");
    AudioBusManager registry;
    testing::internal::CaptureStdout();
    ALCdevice_struct* device = alcOpenDevice(nullptr);
    testing::internal::GetCapturedStdout();
    alcMakeContextCurrent(alcCreateContext(device));
    ALCcontext_struct* context = alcGetCurrentContext();

    std::atomic<bool> destroyed{false};
    // Declared outside the block so that it can be joined after the lock is released. A join
    // inside would wait for a thread that is itself waiting for the mutex.
    std::thread destroyer;
    {
        // Holding the mixer mutex here stands for a block in the middle of being mixed.
        const AudioBusLock mixing;
        destroyer = std::thread([&] {
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(context);
            destroyed.store(true);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // An EXPECT, not an ASSERT: leaving the test early would destroy a joinable thread, which
        // ends the program.
        EXPECT_FALSE(destroyed.load());
    }
    destroyer.join();
    EXPECT_TRUE(destroyed.load());
    // The device's thread mixes on without a context.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(alcCloseDevice(device));
}

} // namespace
