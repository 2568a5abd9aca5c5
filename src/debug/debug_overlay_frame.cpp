/*
 * Draws the debug overlay once per frame and turns mouse releases into changes of the overlay's
 * flags. DebugOverlay_Draw closes the frame's timing, updates the rates, lets MenuInput change the
 * flags and then draws whatever they ask for between DebugOverlay_Begin and DebugOverlay_End. Two
 * tap detectors keep their progress between frames: one sequence of taps shows the menu, a second
 * shows the toggles inside it. The marker list is read only after Timing_End, and Timing_Stop
 * comes after all drawing.
 */
#include "debug/audio_debug_overlay.h"
#include "debug/debug_overlay.h"
#include "debug/debug_overlay_draw.h"
#include "debug/timing_markers.h"
#include "gfx/texture/texture_load_manager.h"
#include "gfx/device/texture_stages.h"
#include "gfx/vertex/vertex_batch.h"

#include <cstdlib>
#include <iterator>

namespace {

// A bar as wide as the window is 1/15 s, so each quarter of it is 1/60 s: at width 1280 a marker
// of 16,667 microseconds is about 320 pixels long.
constexpr float kBarScale = 66666.664f; // microseconds over the full width (1/15 s)
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kMenuBackground = 0xC0000000u;

// Corners, then the centre: the menu shows after taps on the four corners and the centre and back.
constexpr TapCell kShowMenu[] = {{0, 0, 1}, {9, 0, 1}, {9, 9, 1}, {0, 9, 1}, {5, 5, 2}, {0, 0, 1}, {9, 9, 1}};
// Top corners left, right, left, right, then the bottom corners in the same order. A tolerance of
// 1 at a corner accepts a 2 by 2 block of cells: {9, 0, 1} takes columns 8 and 9 and rows 0 and 1.
constexpr TapCell kOpenToggles[] = {{0, 0, 1}, {9, 0, 1}, {0, 0, 1}, {9, 0, 1},
                                    {0, 9, 1}, {9, 9, 1}, {0, 9, 1}, {9, 9, 1}};

TapDetector s_showMenu(kShowMenu, static_cast<int32_t>(std::size(kShowMenu)));
TapDetector s_openToggles(kOpenToggles, static_cast<int32_t>(std::size(kOpenToggles)));

// Holds the rate of the last measured frame from its own time alone; s_rates also counts the
// present time.
float s_fpsReal = 0;
DebugOverlayRates s_rates;

// The text goes through "%s" so that a percent sign in a group's name is printed and not taken as
// a format. The width is dropped to suit the callback.
void PrintGroupInfo(float x, float y, uint32_t shadow, uint32_t colour, const char* text) {
    DebugOverlay_PrintShadowed(x, y, shadow, colour, "%s", text);
}

int GroupInfoWidth(const char* text) {
    return DebugOverlay_TextWidth(text, -1);
}

// The panels of other subsystems that the flags ask for.
void DrawPanels(uint32_t flags) {
    if ((flags & DEBUG_OVERLAY_AUDIO) != 0) Audio_DrawDebugOverlay();
    if ((flags & DEBUG_OVERLAY_SYNC_GROUPS) != 0) Audio_SyncGroupDebug();
    if ((flags & DEBUG_OVERLAY_TEXTURE_GROUPS) != 0)
        g_TextureLoadManager.DrawGroupInfo({PrintGroupInfo, GroupInfoWidth, DebugOverlay_LineHeight()});
}

bool Inside(float x, float y, float left, float right, float top, float bottom) {
    return x >= left && x <= right && y >= top && y <= bottom;
}

// Handles at most one step per release. While the menu is hidden only its opening sequence is
// followed; while it shows, CLOSE is tested first, so a tap there never reaches the toggles or
// their opening sequence.
void MenuInput(const DebugOverlayFrame& frame) {
    if (!frame.mouseReleased) return;
    const float x = frame.mouseX, y = frame.mouseY;
    const float width = static_cast<float>(frame.gameWidth);
    uint32_t& flags = g_DebugOverlayFlags;
    if ((flags & DEBUG_OVERLAY_MENU) == 0) {
        if (s_showMenu.Tap(x, y, frame.gameWidth, frame.gameHeight)) flags |= DEBUG_OVERLAY_MENU;
    } else if (x > width - 80 && x < width - 16 && y >= 81 && y <= 95) {
        // Closing drops the toggles with the menu, so the next opening needs the second sequence
        // again. The overlay and audio flags stay as they were.
        flags &= ~uint32_t{DEBUG_OVERLAY_MENU | DEBUG_OVERLAY_MENU_TOGGLES};
    } else if ((flags & DEBUG_OVERLAY_MENU_TOGGLES) != 0) {
        // The hit areas follow the labels that RunnerMenu draws at (10, 10) and (10, 30); moving a
        // label means moving its area too.
        if (Inside(x, y, 11, 73, 11, 25)) flags ^= DEBUG_OVERLAY_ON;
        if (Inside(x, y, 11, 73, 31, 45)) flags ^= DEBUG_OVERLAY_AUDIO;
    } else if (s_openToggles.Tap(x, y, frame.gameWidth, frame.gameHeight)) {
        flags |= DEBUG_OVERLAY_MENU_TOGGLES;
    }
}

void TimingBar(const DebugOverlayFrame& frame) {
    const float width = static_cast<float>(frame.gameWidth);
    const TimingMarker* markers = Timing_Markers();
    const int64_t start = Timing_FrameStart();
    for (int32_t i = 0; i < Timing_MarkerCount(); ++i) {
        // The start is subtracted in 64-bit integers before the conversion, since a float cannot
        // hold a large microsecond count exactly.
        const float x1 = static_cast<float>(markers[i].start - start) / kBarScale * width;
        const float x2 = static_cast<float>(markers[i].end - start) / kBarScale * width;
        DebugOverlay_Quad(x1, 10, x2, 20, 0.5f, markers[i].colour);
    }
    // Whole-pixel quarters: at width 1283 a quarter is 320, so the fifth line stands at 1280, not
    // at the edge.
    const int32_t quarter = frame.gameWidth / 4;
    for (int32_t i = 0; i <= 4; ++i)
        DebugOverlay_Line(static_cast<float>(i * quarter), 8, static_cast<float>(i * quarter), 20, 0.4f, kWhite);
}

void Centred(const DebugOverlayFrame& frame, float y, const char* text) {
    // Halving in integers keeps x on a whole pixel: a text 100 wide in a 1280 window starts at
    // (1281 - 100) / 2 = 590.
    const int32_t x = (frame.gameWidth + 1 - DebugOverlay_TextWidth(text, -1)) / 2;
    DebugOverlay_DrawText(static_cast<float>(x), y, 1, 1, kWhite, text, -1);
}

void RunnerMenu(const DebugOverlayFrame& frame) {
    const float width = static_cast<float>(frame.gameWidth);
    DebugOverlay_FillRect(0, 0, width, 100, kMenuBackground);
    if (frame.banner != nullptr) Centred(frame, 40, frame.banner);
    if (frame.gameLine != nullptr) Centred(frame, 54, frame.gameLine);
    DebugOverlay_DrawText(width - 80, 80, 1, 1, kWhite, "CLOSE", -1);
    if ((g_DebugOverlayFlags & DEBUG_OVERLAY_MENU_TOGGLES) == 0) return;
    const bool fps = (g_DebugOverlayFlags & DEBUG_OVERLAY_ON) != 0;
    const bool audio = (g_DebugOverlayFlags & DEBUG_OVERLAY_AUDIO) != 0;
    DebugOverlay_DrawText(10, 10, 1, 1, kWhite, fps ? "FPS : ON" : "FPS : OFF", -1);
    DebugOverlay_DrawText(10, 30, 1, 1, kWhite, audio ? "AUDIO : ON" : "AUDIO : OFF", -1);
}

} // namespace

// Maps the tap to a 10 by 10 grid over the game's area and compares it with the next expected
// cell; answers true only on the tap that completes the sequence. At width 1280, x = 640 falls in
// column 5.
bool TapDetector::Tap(float x, float y, int32_t gameWidth, int32_t gameHeight) {
    if (gameWidth <= 0 || gameHeight <= 0 || x < 0 || y < 0) return false;
    const int32_t column = static_cast<int32_t>(x / static_cast<float>(gameWidth) * 10);
    const int32_t row = static_cast<int32_t>(y / static_cast<float>(gameHeight) * 10);
    // A tap outside the grid is ignored and keeps the progress, unlike a tap on a wrong cell.
    if (column > 9 || row > 9) return false;
    const TapCell& cell = m_cells[m_position];
    if (std::abs(column - cell.column) <= cell.tolerance && std::abs(row - cell.row) <= cell.tolerance) {
        if (++m_position < m_count) return false;
        m_position = 0;
        return true;
    }
    // A wrong tap starts the sequence over and is not itself tried as the first tap.
    m_position = 0;
    return false;
}

float DebugOverlay_FpsReal() {
    return s_fpsReal;
}

const DebugOverlayRates& DebugOverlay_Rates() {
    return s_rates;
}

void DebugOverlay_Draw(const DebugOverlayFrame& frame) {
    if (!Timing_Started()) Timing_StartFrame();
    Timing_End();
    const TimingMarker& total = Timing_Markers()[0];
    const int64_t frameTime = total.end - total.start;
    // The early frames are left out, so that start-up does not distort the extremes.
    if (s_rates.frames > 100) {
        const int64_t spent = frameTime + frame.presentTime;
        // Whole frames per second: 10,000 + 6,666 microseconds give 1000000 / 16666 = 60. The test
        // avoids a division by zero.
        const int32_t rate = spent > 0 ? static_cast<int32_t>(1000000 / spent) : 0;
        if (rate < s_rates.smallest) s_rates.smallest = rate;
        if (rate > s_rates.largest) s_rates.largest = rate;
        // The newest frame weighs half: an average of 60 followed by a rate of 30 becomes 45.
        s_rates.average = (rate + s_rates.average) / 2;
    }
    ++s_rates.frames;
    MenuInput(frame);
    DebugOverlay_Begin();
    // The text shows the rate from before this frame's update, so it lags the timing bar by one
    // frame.
    const float previous = s_fpsReal;
    // A frame measured at 0 microseconds keeps the last rate rather than dividing by zero.
    if (frameTime > 0) s_fpsReal = 1000000.0f / static_cast<float>(frameTime);
    // Copied after MenuInput, so a toggle tapped in this frame already takes effect in it.
    const uint32_t flags = g_DebugOverlayFlags;
    if ((flags & DEBUG_OVERLAY_ON) != 0) {
        if (!frame.paused) TimingBar(frame);
        DebugOverlay_PrintShadowed(0, 0, kBlack, kWhite, "%dfps\t\t(%d)(%d)", static_cast<int32_t>(previous),
                                   GR_D3D_TextureBindCount(), GR_Batch_State().drawCounter);
    }
    if ((flags & DEBUG_OVERLAY_MENU) != 0) RunnerMenu(frame);
    DrawPanels(flags);
    DebugOverlay_End();
    Timing_Stop();
}
