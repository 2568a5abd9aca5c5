// A stand-in for the runner's window as the frame drawing sees it (room/frame/frame_link.h): a window of
// the colour given; no view is recorded for the mouse and the game area keeps the size the frame sets.
#pragma once

#include "room/frame/frame_link.h"

#include <cstdint>

namespace fake_frame_window {

inline uint32_t& Colour() {
    static uint32_t colour = 0xFF000000u;
    return colour;
}

inline void Install(uint32_t colour) {
    Colour() = colour;
    FrameDrawLink link;
    link.windowColour = [] { return Colour(); };
    Frame_SetDrawLink(link);
}

inline void Remove() {
    Frame_SetDrawLink({});
}

} // namespace fake_frame_window
