// The draw_surface* built-ins: they check their arguments and hand over to the surface drawing. The
// forms without a colour draw white with the draw alpha; the tiled forms cover the current room (nothing
// without one).
#pragma once

void DrawSurface_InitFunctions();
