/*
 * Records a frame's nested time spans in a fixed pool, with s_open as a stack of pool indices so
 * that a close stamps the innermost span. Each Timing_Begin needs its own Timing_End, even when
 * the pool is full.
 */
#include "debug/timing_markers.h"

#include "base/time/timing.h"
#include "gfx/device/texture_stages.h"
#include "gfx/vertex/vertex_batch.h"

namespace {

TimingMarker s_markers[kTimingMarkerCount];
int32_t s_open[kTimingMarkerCount];
int32_t s_count = 0;
int32_t s_depth = 0;
int32_t s_dropped = 0; // opens past the pool, whose closes must not close an enclosing marker
bool s_started = false;
int64_t s_frameStart = 0;
int64_t (*s_clock)() = nullptr;

} // namespace

void Timing_SetClock(int64_t (*clock)()) {
    s_clock = clock;
}

int64_t Timing_Now() {
    return s_clock != nullptr ? s_clock() : Timing_GetMicroseconds();
}

void Timing_StartFrame() {
    // Has to be set before the Timing_Begin call below, which would otherwise start the frame
    // again without end.
    s_started = true;
    s_depth = 0;
    s_count = 0;
    s_dropped = 0;
    s_frameStart = Timing_Now();
    GR_D3D_TextureBindCount() = 0;
    GR_Batch_DrawCounter() = 0;
    Timing_Begin(kTimingTotal, "Total");
}

void Timing_Begin(uint32_t colour, const char* name) {
    if (!s_started) Timing_StartFrame();
    if (s_count >= kTimingMarkerCount) {
        ++s_dropped;
        return;
    }
    TimingMarker& marker = s_markers[s_count];
    // Until it is closed, a marker has zero length.
    marker.start = marker.end = Timing_Now();
    marker.colour = colour;
    marker.name = name;
    s_open[s_depth++] = s_count++;
}

void Timing_End() {
    // Once the pool is full no later open succeeds, so dropped opens are always the innermost and
    // their closes come first.
    if (s_dropped > 0) {
        --s_dropped;
        return;
    }
    if (s_depth < 1) return;
    s_markers[s_open[--s_depth]].end = Timing_Now();
}

const TimingMarker* Timing_Markers() {
    return s_markers;
}
int32_t Timing_MarkerCount() {
    return s_count;
}
int64_t Timing_FrameStart() {
    return s_frameStart;
}
bool Timing_Started() {
    return s_started;
}
void Timing_Stop() {
    s_started = false;
}
