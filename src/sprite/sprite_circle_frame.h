// A placeholder frame: a white filled circle on a transparent 64 x 64 square.
#pragma once

#include <cstdint>

// Appends the circle as a frame of the sprite at index (nothing when no sprite is there).
void Sprite_AddCircleFrame(int32_t index);
