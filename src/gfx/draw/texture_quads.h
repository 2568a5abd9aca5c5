// Inside the texture drawing only: the placement of a rectangle about an anchor and its emission.
#pragma once

#include <cstdint>

struct CTexture;
struct DeviceTexture;
struct TexturePageEntry;

// Corners top-left, top-right, bottom-right, bottom-left as x, y pairs of the rectangle at offset (dx, dy)
// from the anchor (x, y) with that size, turned about the anchor when |angle| reaches the threshold.
void TextureQuad_Place(float corners[8], float x, float y, float dx, float dy, float width, float height,
                       float angle, float threshold);
// The alpha byte over a 24-bit colour: alpha x 255 truncated (or rounded to the nearest), limited to 0..255;
// an alpha that is not finite (infinity, NaN) gives 0.
uint32_t TextureQuad_ColourWord(uint32_t colour, float alpha, bool nearest);
// The record an id draws with: null unless the id can be drawn and has a record.
CTexture* TextureQuad_RecordOfId(int id);
// The record of an entry's page (its own device texture or a substitute), with a target size of 0 stored
// back as 1; null for a null entry or no record.
CTexture* TextureQuad_RecordOfEntry(TexturePageEntry* entry);
