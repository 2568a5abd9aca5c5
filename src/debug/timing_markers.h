// The frame's timing markers: coloured spans that the engine opens and closes around the phases of a
// frame, drawn as the debug overlay's timing bar. A pool of 1,024 markers is filled in order each
// frame (later ones are not recorded); a stack of open markers gives the nesting. The frame's "Total"
// marker is opened by Timing_StartFrame and closed by the overlay draw. Main thread only.
#pragma once

#include <cstdint>

struct TimingMarker {
    int64_t start = 0; // microseconds
    int64_t end = 0;
    uint32_t colour = 0;
    const char* name = nullptr; // not owned
};

constexpr int32_t kTimingMarkerCount = 1024;

// Colours of the markers the engine opens.
constexpr uint32_t kTimingTotal = 0xFF000080u;
constexpr uint32_t kTimingWait = 0xFF804040u;
constexpr uint32_t kTimingUpdate = 0xFF0000FFu;
constexpr uint32_t kTimingDraw = 0xFF00FFFFu;
constexpr uint32_t kTimingScroll = 0xFF008080u;
constexpr uint32_t kTimingCollector = 0xFFFF0000u;
constexpr uint32_t kTimingInput = 0xFF00FF00u;

// Starts the frame: no markers, the frame start now, the frame's texture-bind and batch counts reset;
// then opens "Total".
void Timing_StartFrame();
// Opens a marker (starting the frame first when it has not started); nothing past the pool's end.
void Timing_Begin(uint32_t colour, const char* name);
// Closes the innermost open marker, if any.
void Timing_End();

// The frame's markers as recorded so far.
const TimingMarker* Timing_Markers();
int32_t Timing_MarkerCount();
int64_t Timing_FrameStart();
bool Timing_Started();
// The frame is over: the next marker starts a new one.
void Timing_Stop();

// The clock (microseconds); null restores the engine's.
void Timing_SetClock(int64_t (*clock)());
int64_t Timing_Now();
