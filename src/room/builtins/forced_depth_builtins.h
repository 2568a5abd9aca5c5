// The forced draw depth's built-ins: layer_force_draw_depth (force, depth) stores the flag and the
// depth (made a 32-bit integer, then held to -16000..16000); layer_is_draw_depth_forced answers 1 or 0
// and layer_get_forced_depth the stored depth. Main thread only.
#pragma once

void ForcedDepth_InitFunctions();
