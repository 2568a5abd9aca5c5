// Vector sprites: the sprite record's vector hooks (sprite_hooks.h) served by the vector records of
// vector_data.h, read by CSprite::LoadSWF and drawn by CSprite::DrawSWF.
#pragma once

#include "sprite/bitmap32.h"

#include <cstdint>

class CSprite;

// Installs the vector hooks of the sprite record.
void Sprite_InstallVectorHooks();
// A vector file's bytes as a vector data block; false when it does not parse.
[[nodiscard]] bool Sprite_LoadVectorData(CSprite* sprite, const uint8_t* data, uint32_t size, int32_t xOrigin,
                           int32_t yOrigin);
// The bounds of frame n, or of the timeline for -1; false without vector data or such a frame.
bool Sprite_VectorBounds(const CSprite* sprite, int32_t frame, BitmapRect* out);
