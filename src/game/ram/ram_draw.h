// The picture that the ram and the dead ram share: a black shadow ellipse at its feet (alpha 0.2) and
// the sprite's current frame at its position, mirrored by its image_xscale. Main thread, Draw event.
#pragma once

#include <cstdint>

#include "game/game_frame.h"

class CInstance;

// Draws self's shadow and sprite; x, y and scale are the frame's temporaries 0 .. 2.
void Ram_DrawBody(GameFrame<3>& frame, CInstance* self, CInstance* other, int32_t sprite);
