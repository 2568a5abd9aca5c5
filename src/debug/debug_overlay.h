// The debug overlay's flags: which of its parts are drawn over the finished frame. The word is 0 after
// start-up; -debug or the option "Debug" set it to DEBUG_OVERLAY_ON, -audiodebug adds the audio panel;
// show_debug_overlay sets or clears DEBUG_OVERLAY_ON alone, while the audio, sync-group and
// texture-group built-ins replace the whole word.
#pragma once

#include <cstdint>

enum : uint32_t {
    DEBUG_OVERLAY_MENU = 0x1,            // the runner menu
    DEBUG_OVERLAY_ON = 0x2,              // the timing bar and the frames-per-second line
    DEBUG_OVERLAY_MENU_TOGGLES = 0x8,    // the runner menu's toggles open
    DEBUG_OVERLAY_AUDIO = 0x10,          // the audio panel
    DEBUG_OVERLAY_SYNC_GROUPS = 0x20,    // the audio sync-group panel
    DEBUG_OVERLAY_TEXTURE_GROUPS = 0x80, // the texture-group panel
};

extern uint32_t g_DebugOverlayFlags;

// What the overlay reads of the frame, handed in by the runner.
struct DebugOverlayFrame {
    int32_t gameWidth = 0; // the game area in pixels
    int32_t gameHeight = 0;
    float mouseX = 0;           // the mouse in game-area pixels
    float mouseY = 0;
    bool mouseReleased = false; // button 1 of device 0 was released this frame
    int64_t presentTime = 0;    // microseconds the previous frame's present took
    bool paused = false;        // the debugger holds the game (no timing bar)
    const char* banner = nullptr;   // the runner menu's first line
    const char* gameLine = nullptr; // its second line, null when no game is loaded
};

// Every frame as the render frame ends: closes the "Total" marker, measures fps_real from it, takes
// the menu's taps and draws what the flags ask for.
void DebugOverlay_Draw(const DebugOverlayFrame& frame);

// fps_real: a second over the last frame's "Total" marker (0 before the first frame).
float DebugOverlay_FpsReal();
// The smallest, largest and running average rate seen after the first 100 frames.
struct DebugOverlayRates {
    int64_t frames = 0;
    int32_t smallest = 2147483647;
    int32_t largest = -2147483647 - 1;
    int32_t average = 30;
};
const DebugOverlayRates& DebugOverlay_Rates();

// The tap sequences that show the runner menu (7 taps) and open its toggles (8 taps): each tap a cell
// of a 10 x 10 grid over the game area with a tolerance. A tap outside the grid is ignored; a tap
// away from the expected cell starts the sequence again.
struct TapCell {
    int32_t column;
    int32_t row;
    int32_t tolerance;
};
class TapDetector {
  public:
    TapDetector(const TapCell* cells, int32_t count) : m_cells(cells), m_count(count) {}
    // True when this tap completes the sequence.
    bool Tap(float x, float y, int32_t gameWidth, int32_t gameHeight);

  private:
    const TapCell* m_cells;
    int32_t m_count;
    int32_t m_position = 0;
};
