// The draw_self and draw_sprite* built-ins: they check their arguments and hand over to the sprite
// drawing. The forms without a colour draw white with the draw alpha; the tiled forms cover the current
// room (nothing without one). draw_self and draw_sprite_ext draw with the calling instance as the
// drawing instance.
#pragma once

void DrawSprite_InitFunctions();
