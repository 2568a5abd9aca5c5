// The debug overlay's timing markers as the layers below it open them (text drawing opens "Text"). The
// debugger installs the overlay's own begin and end (Debug_Install); until then a marker does nothing. Main
// thread only.
#pragma once

#include <cstdint>

struct TimingMarkerHooks {
    void (*begin)(uint32_t colour, const char* name) = nullptr;
    void (*end)() = nullptr;
};
void GR_Timing_SetHooks(const TimingMarkerHooks& hooks);

// Colour of the marker around each text-drawing call.
constexpr uint32_t kTimingText = 0x00FFFF00u;

// A marker for the scope: opened at construction, closed at the end of the scope (also when an exception
// passes). The name must outlive the frame.
class TimingMarkerScope {
  public:
    TimingMarkerScope(uint32_t colour, const char* name);
    ~TimingMarkerScope();
    TimingMarkerScope(const TimingMarkerScope&) = delete;
    TimingMarkerScope& operator=(const TimingMarkerScope&) = delete;
};
