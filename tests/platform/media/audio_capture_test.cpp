// The SDL2 capture back end on a machine without microphones (the dummy driver): listing answers a
// count and opening a name that is not there gives no stream.
#include "platform/media/audio_capture.h"

#include <gtest/gtest.h>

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

} // namespace
