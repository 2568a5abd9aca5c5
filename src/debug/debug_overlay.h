// The debug overlay's state as the start-up sets it.
#pragma once

#include <cstdint>

// Panel flags of the debug overlay: 2 on, 0x10 the audio panel, 0x80 the texture-group panel.
enum : uint32_t {
    DEBUG_OVERLAY_ON = 0x2,
    DEBUG_OVERLAY_AUDIO = 0x10,
    DEBUG_OVERLAY_TEXTURE_GROUPS = 0x80,
};

extern uint32_t g_DebugOverlayFlags;
