// Registration of the matrix, gpu state and light built-ins with draw_flush and draw_texture_flush. The
// matrix stack, gpu_* and draw_light_* built-ins exist only in games of the newer layout.
#pragma once

// The order fixes the built-in ids: the matrix built-ins, draw_texture_flush, draw_flush; then, for the
// newer layout only, the draw colour set to opaque white, the matrix stack, gpu state and light
// built-ins, and the matrix stack emptied to the identity.
void Graphics3D_InitFunctions();
