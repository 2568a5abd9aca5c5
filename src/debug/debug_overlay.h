// The debug overlay's flags: which of its parts are drawn over the finished frame. The word is 0 after
// start-up; -debug or the option "Debug" set it to DEBUG_OVERLAY_ON, -audiodebug adds the audio panel;
// show_debug_overlay sets or clears DEBUG_OVERLAY_ON alone, while the audio, sync-group and
// texture-group built-ins replace the whole word.
#pragma once

#include <cstdint>

struct RValue;
class QXObjectBase;

enum : uint32_t {
    DEBUG_OVERLAY_MENU = 0x1,            // the runner menu
    DEBUG_OVERLAY_ON = 0x2,              // the timing bar and the frames-per-second line
    DEBUG_OVERLAY_MENU_TOGGLES = 0x8,    // the runner menu's toggles open
    DEBUG_OVERLAY_AUDIO = 0x10,          // the audio panel
    DEBUG_OVERLAY_SYNC_GROUPS = 0x20,    // the audio sync-group panel
    DEBUG_OVERLAY_TEXTURE_GROUPS = 0x80, // the texture-group panel
};

extern uint32_t g_DebugOverlayFlags;

// show_debug_overlay (enable): sets or clears DEBUG_OVERLAY_ON from its argument as a boolean.
void F_ShowDebugOverlay(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args);
