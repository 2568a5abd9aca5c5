// The texture-page entries of sprites made at run time: trimming an owned entry to the opaque pixels of
// its frame, and giving a duplicate of a loaded sprite the scale its pages were packed at.
#pragma once

#include "sprite/bitmap32.h"

struct TexturePageEntry;

// Source and target of the entry become the frame's opaque pixels (alpha not 0), placed where they lie
// in the frame; a frame without any gets a 1 x 1 target at (0, 0) with its source left as it was. The
// bounding size stays.
void Sprite_TrimEntry(TexturePageEntry* entry, const BitmapRect& opaque, bool any);

// The entry draws from that texture id (its low 16 bits, as entries hold it).
void Sprite_SetEntryTexture(TexturePageEntry* entry, int32_t texture);

// The entry's target and bounding size multiplied by the loaded entry's reduction (target width /
// source width, truncated; 1 when that is below 1).
void Sprite_RestoreEntryScale(TexturePageEntry* entry, const TexturePageEntry& loaded);
