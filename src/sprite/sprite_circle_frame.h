// A placeholder frame: a filled circle in the current draw colour on a 64 x 64 square whose corners are
// taken away as background.
#pragma once

#include <cstdint>

// Replaces the content of the sprite at index with the circle as its only frame (precise, transparent
// and smooth, origin (0, 0)); a slot without a sprite changes nothing. Answers the index, or -1, with the
// sprite as it was, when memory was refused for the frame.
[[nodiscard]] int32_t Sprite_AddCircleFrame(int32_t index);
