/*
 * Opens audio outputs and watches what their thread hands to the callback. A test fills in a
 * format, gives a Listener as the user pointer, waits until a few blocks have come, closes the
 * output and then checks what was recorded. The callback runs on another thread, so the Listener's
 * mutex guards the record and its condition variable wakes the waiting test. Both the device of a
 * named driver and the null device used when there is no such driver are covered, as are formats
 * that must be refused.
 */
#include "platform/media/audio_out.h"
#include "support/audio_driver.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Records what the output's thread hands to the callback; fills every byte it is given so that the
// sanitizer sees a block shorter than the frames announced.
struct Listener {
    std::mutex mutex;
    std::condition_variable called;
    int calls = 0;
    long long frames = 0;
    int lastFrames = 0;
    // Set before the output is opened, since the callback reads it to turn frames into bytes.
    int bytesPerFrame = 0;
    std::thread::id thread;
    std::string threadName;
    bool zeroed = true;

    static void Callback(void* user, void* samples, int frames) {
        auto* self = static_cast<Listener*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        auto* bytes = static_cast<unsigned char*>(samples);
        const size_t size = size_t(frames) * self->bytesPerFrame;
        for (size_t i = 0; i < size; ++i)
            self->zeroed = self->zeroed && bytes[i] == 0;
        std::memset(samples, 0x5A, size);
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        self->threadName = name;
        self->thread = std::this_thread::get_id();
        self->lastFrames = frames;
        self->frames += frames;
        ++self->calls;
        self->called.notify_all();
    }
    bool WaitForCalls(int count) {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate also counts calls made before the wait began and ignores spurious
        // wake-ups; after 10 seconds without enough calls the result is false.
        return called.wait_for(lock, std::chrono::seconds(10), [&] { return calls >= count; });
    }
};

TEST(AudioOut, SystemDeviceRunsTheCallbackOnItsOwnThread) {
    AudioDriver dummy("dummy");
    AudioOutFormat format;
    format.sample = AudioSampleFormat::Float32;
    format.blockFrames = 512;
    Listener listener;
    listener.bytesPerFrame = AudioOut_BytesPerFrame(format);
    ASSERT_EQ(listener.bytesPerFrame, 8);
    AudioOut* out = AudioOut_Open(format, Listener::Callback, &listener);
    ASSERT_NE(out, nullptr);
    EXPECT_FALSE(AudioOut_IsNullDevice(out));
    EXPECT_EQ(AudioOut_GetFormat(out).frequency, 48000);
    ASSERT_TRUE(listener.WaitForCalls(3));
    AudioOut_Close(out);

    std::lock_guard<std::mutex> lock(listener.mutex);
    EXPECT_NE(listener.thread, std::this_thread::get_id());
    EXPECT_GT(listener.lastFrames, 0);
    EXPECT_TRUE(listener.zeroed);
    const int callsAtClose = listener.calls;
    // The mutex is let go during the sleep so that a callback arriving after the close could get
    // in and be counted. It is taken again before the read, and because the guard unlocks it at
    // the end of the scope.
    listener.mutex.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    listener.mutex.lock();
    EXPECT_EQ(listener.calls, callsAtClose);
}

TEST(AudioOut, FallsBackToTheNullDeviceAtTheRealRate) {
    const AudioSampleFormat formats[] = {AudioSampleFormat::S16, AudioSampleFormat::Float32};
    for (AudioSampleFormat sample : formats) {
        AudioDriver noDriver("no-such-driver");
        AudioOutFormat format;
        format.sample = sample;
        Listener listener;
        listener.bytesPerFrame = AudioOut_BytesPerFrame(format);
        const auto opened = std::chrono::steady_clock::now();
        AudioOut* out = AudioOut_Open(format, Listener::Callback, &listener);
        ASSERT_NE(out, nullptr);
        EXPECT_TRUE(AudioOut_IsNullDevice(out));
        ASSERT_TRUE(listener.WaitForCalls(3));
        AudioOut_Close(out);
        const auto closed = std::chrono::steady_clock::now();

        std::lock_guard<std::mutex> lock(listener.mutex);
        EXPECT_EQ(listener.lastFrames, 1600);
        // Linux keeps 15 characters of a thread name plus the terminator, so the name read back is
        // cut after the space.
        EXPECT_EQ(listener.threadName, std::string("ALCdevice_null thread").substr(0, 15));
        EXPECT_TRUE(listener.zeroed);
        // Never ahead of the clock: a slow machine delivers less, never more.
        const long long elapsedUs =
            std::chrono::duration_cast<std::chrono::microseconds>(closed - opened).count();
        // One block of slack: after 100 ms at most 4800 + 1600 = 6400 frames may have come.
        EXPECT_LE(listener.frames, elapsedUs * 48000 / 1000000 + 1600);
        const int callsAtClose = listener.calls;
        listener.mutex.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        listener.mutex.lock();
        EXPECT_EQ(listener.calls, callsAtClose);
    }
}

TEST(AudioOut, RefusesFormatsOutOfRange) {
    struct Case {
        int frequency, channels, blockFrames;
    };
    // Each row spoils one field of 48000 Hz, 2 channels and 1600 frames, at the low end or past
    // the high one.
    const Case cases[] = {{0, 2, 1600}, {48000, 0, 1600}, {48000, 9, 1600}, {48000, 2, 0}, {48000, 2, 70000}};
    Listener listener;
    for (const Case& c : cases) {
        AudioOutFormat format;
        format.frequency = c.frequency;
        format.channels = c.channels;
        format.blockFrames = c.blockFrames;
        EXPECT_EQ(AudioOut_Open(format, Listener::Callback, &listener), nullptr)
            << c.frequency << " Hz, " << c.channels << " channels, " << c.blockFrames << " frames";
    }
    EXPECT_EQ(AudioOut_Open(AudioOutFormat{}, nullptr, nullptr), nullptr);
}

} // namespace
