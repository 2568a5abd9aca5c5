// Texture drawing: textured rectangles of the 24-byte vertex layout (six vertices, top-left, top-right,
// bottom-right, bottom-right, bottom-left, top-left, as a triangle list) added to the batch with a
// texture's device texture, from a texture id (the whole texture or a part) or from a texture-page entry
// (the trimmed image of a frame placed inside its full rectangle), with origin, scale, rotation, one or
// four colours and alpha; and the two tiling calls. z is the drawing depth; texture coordinates are page
// pixels times the texture's texel size.
//
// Calls by texture id draw nothing (false) unless the id can be drawn (GR_Texture_EnsureLoaded, group
// loading on) and has a record (its own device texture or a substitute). Calls by entry draw with whatever
// device texture the entry's page record holds; false for a null entry or no record. Otherwise they
// answer true, also when there was nothing to draw. A target width or height of 0 met by the entry calls
// is stored back into the entry as 1.
//
// Angles are radians, counter-clockwise on screen: the point at offset (dx, dy) from the anchor (x, y) is
// drawn at (x + dx cos + dy sin, y - dx sin + dy cos) when |angle| reaches the call's threshold (0.001, or
// 0.0001 for the Ext forms). A colour word is the alpha byte (alpha x 255 limited to 0..255) over the
// 24-bit colour; "corner colours" come from GR_Draw_CornerColours.
#pragma once

#include <cstdint>

struct DeviceTexture;
struct TexturePageEntry;

// The whole texture with its origin at (x, y), scaled and rotated about (x, y); a texture whose size is
// 0 is first made 8 x 8 with texel sizes 0.125.
bool GR_Texture_DrawStretched(int id, float xOrigin, float yOrigin, float x, float y, float xScale,
                              float yScale, float angle, uint32_t colour, float alpha);
// The entry's image placed in its frame with the frame's origin at (x, y); corner colours.
bool GR_Texture_DrawStretchedTPE(TexturePageEntry* entry, float xOrigin, float yOrigin, float x, float y,
                                 float xScale, float yScale, float angle, uint32_t colour, float alpha);
// The part (left, top, width, height) of the texture with its top-left at (x, y).
bool GR_Texture_DrawPart(int id, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, float angle, uint32_t colour, float alpha);
// The part of the untrimmed frame, clipped to the trimmed image (nothing when nothing remains); texture
// coordinates scaled by source size / target size; corner colours.
bool GR_Texture_DrawPartTPE(TexturePageEntry* entry, float left, float top, float width, float height,
                            float x, float y, float xScale, float yScale, float angle, uint32_t colour,
                            float alpha);
// As DrawPart with four colours (top-left, top-right, bottom-right, bottom-left), each with the alpha.
bool GR_Texture_DrawPartExt(int id, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                            uint32_t c4, float alpha);
// As DrawPartTPE (same clipping, no source / target scaling) with four colours, the alpha byte rounded to
// the nearest, with corner ids while they are on.
bool GR_Texture_DrawPartExtTPE(TexturePageEntry* entry, float left, float top, float width, float height,
                               float x, float y, float xScale, float yScale, float angle, uint32_t c1,
                               uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
// The entry's source rectangle on the quadrilateral of four corners (top-left, top-right, bottom-right,
// bottom-left); corner colours.
bool GR_Texture_DrawPosTPE(TexturePageEntry* entry, float x1, float y1, float x2, float y2, float x3,
                           float y3, float x4, float y4, uint32_t colour, float alpha);
// At natural size with the top-left at (x, y) (the entry's image at its target offset), white with the draw
// alpha as corner colours.
bool GR_Texture_Draw(int id, float x, float y);
bool GR_Texture_DrawTPE(TexturePageEntry* entry, float x, float y);
// The most tiles one tiling call draws (a tile a pixel over 1024 x 1024): with a huge area or a tiny
// scale the first ones are drawn and the frame goes on.
constexpr int64_t kTiledMaxTiles = int64_t{1} << 20;

// Copies of the whole texture every trunc(size x scale) pixels from the nearest whole x and y over the
// area (x, y, width, height) along the tiled axes, and once at the nearest whole x or y along an untiled
// one; each a four-vertex fan; nothing for a step below 1.
bool GR_Texture_DrawTiled(int id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                          bool tileHorizontally, bool tileVertically, float areaX, float areaY,
                          float areaWidth, float areaHeight, uint32_t colour, float alpha);
// Copies of the entry's image every bounding size x |scale| over the cull rectangle along the tiled axes
// (none when a bounding size is 0 or a scale is below 0.0001); drawn once, stretched,
// when neither axis is tiled, and under a camera that is not a simple two-dimensional one in a game of
// the newer format.
bool GR_Texture_DrawTiledTPE(TexturePageEntry* entry, float xOrigin, float yOrigin, float x, float y,
                             float xScale, float yScale, bool tileHorizontally, bool tileVertically,
                             uint32_t colour, float alpha);
// One rectangle with the given corners (top-left, top-right, bottom-right, bottom-left as x, y pairs), the
// texture coordinates (u0, v0) at the top-left and (u1, v1) at the bottom-right spread over them.
void GR_Texture_EmitQuad(DeviceTexture* texture, const float corners[8], float u0, float v0, float u1,
                         float v1, const uint32_t colours[4]);

// Whether the active camera is a simple two-dimensional one (orthographic, not rotated); installed by the
// cameras. Without a test every camera counts as simple.
void GR_Texture_SetCameraSimpleTest(bool (*test)());
