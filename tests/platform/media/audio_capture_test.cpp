// The SDL2 capture back end on a machine without microphones (the dummy driver): listing answers a
// count and opening a name that is not there gives no stream.
#include "platform/media/audio_capture.h"

#include "base/memory/memory_manager_control.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <new>

namespace {

void Count(void* user, int32_t, const char*) {
    ++*static_cast<int32_t*>(user);
}

void Ignore(void*, const AudioCapturePacket&) {}

TEST(AudioCaptureSdl, ListsAndRefusesUnknownNames) {
    int32_t visited = 0;
    const int32_t count = AudioCapture_Backend().ListDevices(Count, &visited);
    EXPECT_GE(count, 0);
    EXPECT_EQ(visited, count);
    EXPECT_EQ(AudioCapture_Backend().Open("no such microphone", Ignore, nullptr), nullptr);
    EXPECT_EQ(AudioCapture_Backend().Open(nullptr, Ignore, nullptr), nullptr);
}

// A stream that cannot be made leaves the audio subsystem as it found it.
TEST(AudioCaptureSdl, ARefusedStreamLeavesTheAudioSubsystemDown) {
    ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    MemoryManager_SetThreadHeapCountdown(0);
    EXPECT_THROW(AudioCapture_Backend().Open("no such microphone", Ignore, nullptr), std::bad_alloc);
    MemoryManager_SetThreadHeapCountdown(-1);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

} // namespace
