// The debug overlay on a fake clock: fps_real, the marker pool, the text measure, the tap sequences, and
// the timing bar and frames-per-second line read back from an offscreen frame.
#include "debug/debug_overlay.h"
#include "debug/debug_overlay_draw.h"
#include "debug/timing_markers.h"
#include "gfx/display/device_frame.h"
#include "gfx/gfx_device.h"
#include "gfx/device/texture_stages.h"
#include "gfx/timing_marker_hook.h"
#include "sprite/font/text.h"

#include <string>

#include <gtest/gtest.h>

namespace {

int64_t s_now = 0;
int64_t FakeClock() {
    return s_now;
}

class DebugOverlayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Timing_SetClock(FakeClock);
        s_now = 1000000;
        g_DebugOverlayFlags = 0;
    }
    void TearDown() override {
        Timing_SetClock(nullptr);
        g_DebugOverlayFlags = 0;
    }
    // One frame of the given length with nothing shown.
    static void Frame(int64_t microseconds) {
        Timing_StartFrame();
        s_now += microseconds;
        DebugOverlayFrame frame;
        frame.gameWidth = 640;
        frame.gameHeight = 480;
        DebugOverlay_Draw(frame);
    }
};

TEST_F(DebugOverlayTest, FpsRealFollowsEveryFrameWithNothingShown) {
    Frame(20000);
    EXPECT_FLOAT_EQ(DebugOverlay_FpsReal(), 50.0f);
    Frame(40000);
    EXPECT_FLOAT_EQ(DebugOverlay_FpsReal(), 25.0f);
    // A frame measured at no time at all keeps the last rate.
    Frame(0);
    EXPECT_FLOAT_EQ(DebugOverlay_FpsReal(), 25.0f);
}

TEST_F(DebugOverlayTest, MarkersPastThePoolAreNotRecorded) {
    Timing_StartFrame();
    for (int i = 0; i < 1100; ++i) {
        s_now += 1;
        Timing_Begin(kTimingUpdate, "Update");
        Timing_End();
    }
    EXPECT_EQ(Timing_MarkerCount(), 1024);
    EXPECT_EQ(Timing_Markers()[1023].start, 1000000 + 1023);
    // The closes of the dropped markers leave "Total" open; its own close ends it.
    EXPECT_EQ(Timing_Markers()[0].end, 1000000);
    Timing_End();
    EXPECT_EQ(Timing_Markers()[0].end, s_now);
    Timing_End(); // nothing open: nothing changes
    Timing_Stop();
}

TEST_F(DebugOverlayTest, AFrameStartsWithItsTextureBindAndBatchCountsAtZero) {
    GR_D3D_TextureBindCount() = 12;
    GR_Batch_DrawCounter() = 34;
    Timing_StartFrame();
    EXPECT_EQ(GR_D3D_TextureBindCount(), 0);
    EXPECT_EQ(GR_Batch_DrawCounter(), 0);
    Timing_Stop();
}

TEST_F(DebugOverlayTest, TextAdvancesByGlyphsAndTabsToMultiplesOf64) {
    const struct {
        const char* text;
        int32_t n;
        int32_t width;
    } cases[] = {
        {"a\tb", 2, 64},  // b starts at 64
        {"a\tb", -1, 71}, // every glyph is 7 pixels wide
        {"\tb", -1, 7},   // a tab at a multiple stays there
        {"ab", 1, 7},
        {"\x01\x89\xff", -1, 0}, // outside the glyph table: nothing drawn, no advance
        {"", -1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DebugOverlay_TextWidth(c.text, c.n), c.width) << c.text;
}

TEST_F(DebugOverlayTest, TapsInOrderCompleteASequenceAndAStrayTapStartsItAgain) {
    const TapCell cells[] = {{0, 0, 0}, {9, 9, 1}, {5, 5, 0}};
    TapDetector detector(cells, 3);
    EXPECT_FALSE(detector.Tap(5, 5, 100, 100));
    EXPECT_FALSE(detector.Tap(85, 85, 100, 100)); // cell (8, 8) is within the tolerance of (9, 9)
    EXPECT_TRUE(detector.Tap(55, 55, 100, 100));
    EXPECT_FALSE(detector.Tap(5, 5, 100, 100));
    EXPECT_FALSE(detector.Tap(300, 300, 100, 100)); // outside the grid: ignored
    EXPECT_FALSE(detector.Tap(95, 95, 100, 100));
    EXPECT_FALSE(detector.Tap(30, 30, 100, 100)); // stray: the sequence starts again
    EXPECT_FALSE(detector.Tap(55, 55, 100, 100));
}

class DebugOverlayPicture : public GfxDeviceTest {
  protected:
    void SetUp() override {
        GfxDeviceTest::SetUp();
        GR_D3D_GetBackBufferSize(&m_backWidth, &m_backHeight);
        GR_D3D_SetBackBufferSize(kWidth, kHeight);
        Timing_SetClock(FakeClock);
    }
    void TearDown() override {
        Timing_SetClock(nullptr);
        g_DebugOverlayFlags = 0;
        GR_D3D_SetBackBufferSize(m_backWidth, m_backHeight);
        GfxDeviceTest::TearDown();
    }
    int m_backWidth = 0, m_backHeight = 0;
};

TEST_F(DebugOverlayPicture, TheTimingBarAndTheFpsLineAreDrawn) {
    g_DebugOverlayFlags = DEBUG_OVERLAY_ON;
    DebugOverlayFrame frame;
    frame.gameWidth = kWidth;
    frame.gameHeight = kHeight;
    s_now = 5000000;
    Timing_StartFrame();
    s_now += 33333; // half the bar's span
    DebugOverlay_Draw(frame);
    const Picture picture = ReadFrame();
    // The "Total" marker (0xFF000080: red 0x80) spans half the width on rows 10 to 19.
    EXPECT_EQ(picture.At(5, 15), (Rgba{0x80, 0, 0, 0xFF}));
    EXPECT_EQ(picture.At(28, 15), (Rgba{0x80, 0, 0, 0xFF}));
    EXPECT_NE(picture.At(40, 15), (Rgba{0x80, 0, 0, 0xFF}));
    // The line "0fps" in white over a black shadow, at the top left above the bar.
    int white = 0, black = 0;
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 30; ++x) {
            const Rgba p = picture.At(x, y);
            if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++white;
            if (p[0] < 60 && p[1] < 60 && p[2] < 60) ++black;
        }
    }
    EXPECT_GT(white, 20);
    EXPECT_GT(black, 20);
}

// Panel lines are 15 pixels apart, before and after the font is set up.
TEST_F(DebugOverlayPicture, PanelLinesAre15PixelsApart) {
    EXPECT_EQ(DebugOverlay_LineHeight(), 15);
    DebugOverlay_InitTimingBar();
    EXPECT_EQ(DebugOverlay_LineHeight(), 15);
}

// Each text-drawing call that the layers below open through the marker hooks is a "Text" marker; the
// coloured form has none.
TEST_F(DebugOverlayPicture, DrawingTextIsATimingMarker) {
    GR_Timing_SetHooks({Timing_Begin, Timing_End});
    s_now = 2000000;
    Timing_StartFrame();
    GR_Text_Draw(0, 0, "ab", -1, -1);
    GR_Text_DrawTransformed(0, 20, "ab", -1, -1, 1, 1, 0);
    GR_Text_DrawColor(0, 40, "ab", -1, -1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 1);
    GR_Timing_SetHooks({});
    ASSERT_EQ(Timing_MarkerCount(), 3);
    for (int32_t i = 1; i < 3; ++i) {
        EXPECT_EQ(std::string(Timing_Markers()[i].name), "Text");
        EXPECT_EQ(Timing_Markers()[i].colour, kTimingText);
    }
    // Each closed on its way out: "Total" is the only marker still open.
    Timing_End();
    EXPECT_EQ(Timing_Markers()[0].end, s_now);
    Timing_Stop();
}

} // namespace
