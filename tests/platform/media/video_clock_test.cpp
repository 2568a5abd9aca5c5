// The decoding video back end's clock: a reader that comes while the clock is set (a seek, a pause, a
// resume) sees the old position or the new one whole, never the new base with the frames counted
// before it.
#include "platform/media/video_clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int64_t kSecond = 10000000;

TEST(VideoClock, AReaderWhileTheClockIsSetSeesOnePositionWhole) {
    struct Case {
        const char* name;
        void (*change)(VideoClock& clock);
        int64_t after; // the position once changed
    };
    const Case cases[] = {
        {"seek", [](VideoClock& clock) { clock.Set(kSecond / 2); }, kSecond / 2},
        {"pause", [](VideoClock& clock) { clock.Run(false); }, kSecond},
    };
    for (const Case& c : cases) {
        static VideoClock* clock = nullptr;
        static std::vector<int64_t> seen;
        VideoClock running;
        running.DriveByOutput(kRate);
        running.Run(true);
        running.AddFrames(kRate); // one second played
        clock = &running;
        seen.clear();
        g_VideoClockSetPoint.Set([] { seen.push_back(clock->Units()); });
        c.change(running);
        g_VideoClockSetPoint.Set(nullptr);
        ASSERT_FALSE(seen.empty()) << c.name;
        for (int64_t units : seen)
            EXPECT_TRUE(units == kSecond || units == c.after) << c.name << ": " << units;
        EXPECT_EQ(running.Units(), c.after) << c.name;
    }
}

// Frames count only while the clock runs; a resume goes on from where the pause left it.
TEST(VideoClock, FramesCountWhileRunning) {
    VideoClock clock;
    clock.DriveByOutput(kRate);
    clock.AddFrames(kRate);
    EXPECT_EQ(clock.Units(), 0);
    clock.Run(true);
    clock.AddFrames(kRate / 2);
    clock.Run(false);
    clock.AddFrames(kRate);
    EXPECT_EQ(clock.Units(), kSecond / 2);
    clock.Run(true);
    clock.AddFrames(kRate / 4);
    EXPECT_EQ(clock.Units(), kSecond * 3 / 4);
}

} // namespace
