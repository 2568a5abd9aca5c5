#include "debug/debug_overlay.h"

#include "runtime/arg_access.h"

uint32_t g_DebugOverlayFlags = 0;

void F_ShowDebugOverlay(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (Arg_GetBool(args, 0))
        g_DebugOverlayFlags |= DEBUG_OVERLAY_ON;
    else
        g_DebugOverlayFlags &= ~uint32_t{DEBUG_OVERLAY_ON};
}
