/*
 * Turns a texture id or a texture-page entry, with its placement, scale, angle and colours, into
 * two triangles in the vertex batch. The draw calls first fetch a record through
 * TextureQuad_RecordOfId or TextureQuad_RecordOfEntry and answer false without one. Corner
 * positions then come from TextureQuad_Place, except in GR_Texture_DrawPosTPE, which is given
 * them, and GR_Texture_EmitQuad writes the vertices. Parts of an entry are clipped to its trimmed
 * image in between. The depth is no parameter: it is read from the shared g_DrawDepth at emission.
 */
#include "gfx/draw/texture_draw.h"

#include "gfx/draw/draw_state.h"
#include "gfx/draw/texture_quads.h"
#include "gfx/draw/vertices.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_load_manager.h"
#include "gfx/texture/texture_page_entry.h"
#include "gfx/vertex/vertex_batch.h"

#include <cmath>

namespace {

// Smallest angles that turn a quad. An angle of 0.0005 turns the four-colour part calls, which
// pass the second value, but leaves the others upright.
constexpr float kThreshold = 0.001f, kExtThreshold = 0.0001f;

void Fill(uint32_t* colours, uint32_t word) {
    colours[0] = colours[1] = colours[2] = colours[3] = word;
}

// The clipped part of an entry's untrimmed frame: the offset of the drawn rectangle from the requested
// top-left (in unscaled pixels), the part inside the trimmed image, and whether anything remains.
struct ClippedPart {
    // Still unscaled: DrawEntryPart multiplies the shift by the draw scale before placing the
    // quad.
    float shiftX, shiftY;
    // Measured from the trimmed image's own corner, not from the page's; entry->x and entry->y are
    // added later.
    float left, top, width, height;
};

// One axis of the clip: a part that starts before the image's offset loses the difference and is drawn
// that much further on; then it is limited to the image's size.
void ClipAxis(float offset, float size, float* start, float* length, float* shift) {
    *shift = 0.0f;
    // With offset 5 and size 20, a part at 2 of length 10 gets shift 3, length 7 and start 0; a
    // part at 8 gets start 3 and keeps its length. The length turns zero or negative when the part
    // misses the image, which ClipToImage tests for.
    if (*start < offset) {
        *shift = offset - *start;
        *length -= *shift;
        *start = 0.0f;
    } else {
        *start -= offset;
    }
    *length = std::fmin(*length, size - *start);
}

// Clips the axes independently. The by-value parameters serve as working copies, so the caller's
// rectangle is untouched, and part is filled in even when the answer is false.
bool ClipToImage(const TexturePageEntry* entry, float left, float top, float width, float height,
                 ClippedPart* part) {
    ClipAxis(entry->xOffset, entry->targetWidth, &left, &width, &part->shiftX);
    ClipAxis(entry->yOffset, entry->targetHeight, &top, &height, &part->shiftY);
    part->left = left, part->top = top, part->width = width, part->height = height;
    return width > 0.0f && height > 0.0f;
}

bool DrawEntryPart(TexturePageEntry* entry, float left, float top, float width, float height, float x,
                   float y, float xScale, float yScale, float angle, float threshold, const uint32_t* colours,
                   bool scaleToSource) {
    // This has to come before the clip and the divisions below, because it replaces a target size
    // of 0 by 1 in the entry.
    const CTexture* record = TextureQuad_RecordOfEntry(entry);
    if (record == nullptr) return false;
    ClippedPart part;
    // A part wholly outside the trimmed image counts as drawn, so the answer is true.
    if (!ClipToImage(entry, left, top, width, height, &part)) return true;
    // Converts target pixels to page pixels. An image stored 64 wide for a target width of 128
    // gives 0.5, so a part starting at 20 is read from 10 pixels into the source.
    const float sx = scaleToSource ? static_cast<float>(entry->width) / entry->targetWidth : 1.0f;
    const float sy = scaleToSource ? static_cast<float>(entry->height) / entry->targetHeight : 1.0f;
    float corners[8];
    // The shift goes in as an offset from the anchor, not added to x and y, so a clipped part
    // still turns about the same point as the unclipped one would.
    TextureQuad_Place(corners, x, y, part.shiftX * xScale, part.shiftY * yScale, part.width * xScale,
                      part.height * yScale, angle, threshold);
    GR_Texture_EmitQuad(record->texture, corners, (entry->x + part.left * sx) * record->texelWidth,
                        (entry->y + part.top * sy) * record->texelHeight,
                        (entry->x + (part.left + part.width) * sx) * record->texelWidth,
                        (entry->y + (part.top + part.height) * sy) * record->texelHeight, colours);
    return true;
}

// Unlike the entry form this does no clipping: a part reaching past the texture's edge keeps its
// size and its coordinates simply run on.
bool DrawIdPart(int id, float left, float top, float width, float height, float x, float y, float xScale,
                float yScale, float angle, float threshold, const uint32_t* colours) {
    const CTexture* record = TextureQuad_RecordOfId(id);
    if (record == nullptr) return false;
    float corners[8];
    TextureQuad_Place(corners, x, y, 0.0f, 0.0f, width * xScale, height * yScale, angle, threshold);
    GR_Texture_EmitQuad(record->texture, corners, left * record->texelWidth, top * record->texelHeight,
                        (left + width) * record->texelWidth, (top + height) * record->texelHeight, colours);
    return true;
}

// The entry's whole image at offset (dx, dy) of size (width, height) from (x, y).
void DrawEntryImage(const CTexture* record, const TexturePageEntry* entry, float x, float y, float dx,
                    float dy, float width, float height, float angle, const uint32_t* colours) {
    float corners[8];
    // The offset and size arrive already scaled by the caller. They set only the corners; the
    // coordinates below always span the entry's full source rectangle, which is stretched to fit.
    TextureQuad_Place(corners, x, y, dx, dy, width, height, angle, kThreshold);
    GR_Texture_EmitQuad(record->texture, corners, entry->x * record->texelWidth,
                        entry->y * record->texelHeight, (entry->x + entry->width) * record->texelWidth,
                        (entry->y + entry->height) * record->texelHeight, colours);
}

} // namespace

void TextureQuad_Place(float corners[8], float x, float y, float dx, float dy, float width, float height,
                       float angle, float threshold) {
    const float offsets[8] = {dx, dy, dx + width, dy, dx + width, dy + height, dx, dy + height};
    // A NaN angle fails this comparison, so the quad is drawn upright.
    const bool turned = std::fabs(angle) >= threshold;
    const float c = turned ? std::cos(angle) : 1.0f, s = turned ? std::sin(angle) : 0.0f;
    for (int i = 0; i < 8; i += 2) {
        const float ox = offsets[i], oy = offsets[i + 1];
        // With y growing downwards, a quarter turn (c = 0, s = 1) moves a corner at offset (10, 0)
        // to (x, y - 10), straight above the anchor.
        corners[i] = turned ? x + ox * c + oy * s : x + ox;
        corners[i + 1] = turned ? y - ox * s + oy * c : y + oy;
    }
}

// An alpha of 0.5 scales to 127.5, which becomes byte 127 when truncated and 128 when rounded to
// the nearest.
uint32_t TextureQuad_ColourWord(uint32_t colour, float alpha, bool nearest) {
    // An alpha without a finite value (a division by zero in game code) draws nothing.
    float scaled = std::isfinite(alpha) ? alpha * 255.0f : 0.0f;
    if (nearest) scaled = std::nearbyint(scaled);
    // The limits are applied before the cast because converting a float outside the integer's
    // range is undefined. The negated test also sends anything that compares false to 0.
    const uint32_t byte = !(scaled >= 0.0f) ? 0 : scaled > 255.0f ? 255 : static_cast<uint32_t>(scaled);
    // The colour's own top byte is dropped, so only the alpha argument decides opacity.
    return (byte << 24) | (colour & 0xFFFFFF);
}

CTexture* TextureQuad_RecordOfId(int id) {
    // The id path stops here when the texture cannot be loaded; TextureQuad_RecordOfEntry makes no
    // such check and asks for the record directly.
    if (!GR_Texture_EnsureLoaded(id, true, false, false, true)) return nullptr;
    return GR_Texture_Get(id, false, false, false, true);
}

CTexture* TextureQuad_RecordOfEntry(TexturePageEntry* entry) {
    if (entry == nullptr) return nullptr;
    // The entry itself is changed, so later calls see the 1 too. Callers must fetch the record
    // before they read the target size.
    if (entry->targetWidth == 0) entry->targetWidth = 1;
    if (entry->targetHeight == 0) entry->targetHeight = 1;
    return GR_Texture_Get(entry->texture, false, false, false, true);
}

void GR_Texture_EmitQuad(DeviceTexture* texture, const float corners[8], float u0, float v0, float u1,
                         float v1, const uint32_t colours[4]) {
    // Six vertices of 24 bytes each; the size has to match TexturedVertex, since the loop writes
    // whole structures into this room.
    auto* out = static_cast<TexturedVertex*>(GR_Batch_AllocVertices(PR_TRIANGLELIST, texture, 24, 6));
    // Without room the quad is dropped silently, and the draw calls above this still answer true.
    if (out == nullptr) return;
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    // Both triangles share the diagonal from top-left (0) to bottom-right (2), and both run in the
    // same direction.
    const int order[6] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; ++i) {
        const int corner = order[i];
        // Positions are x, y pairs, so corner 2 reads corners[4] and corners[5].
        out[i] = {us[corner], vs[corner], colours[corner], corners[2 * corner], corners[2 * corner + 1],
                  g_DrawDepth};
    }
}

bool GR_Texture_DrawStretched(int id, float xOrigin, float yOrigin, float x, float y, float xScale,
                              float yScale, float angle, uint32_t colour, float alpha) {
    CTexture* record = TextureQuad_RecordOfId(id);
    if (record == nullptr) return false;
    // The stored record is changed, not a copy, so the size lasts beyond this call. It must happen
    // before the size is used below; 8 x 0.125 makes the texture coordinates end at 1.
    if (record->width == 0 || record->height == 0) {
        record->width = record->height = 8;
        record->texelWidth = record->texelHeight = 0.125f;
    }
    uint32_t colours[4];
    Fill(colours, TextureQuad_ColourWord(colour, alpha, false));
    float corners[8];
    // The negative scaled origin puts the origin point on (x, y): with width 16, origin 8 and
    // scale 2 the quad runs from x - 16 to x + 16.
    TextureQuad_Place(corners, x, y, -xOrigin * xScale, -yOrigin * yScale, record->width * xScale,
                      record->height * yScale, angle, kThreshold);
    GR_Texture_EmitQuad(record->texture, corners, 0.0f, 0.0f, record->width * record->texelWidth,
                        record->height * record->texelHeight, colours);
    return true;
}

bool GR_Texture_DrawStretchedTPE(TexturePageEntry* entry, float xOrigin, float yOrigin, float x, float y,
                                 float xScale, float yScale, float angle, uint32_t colour, float alpha) {
    const CTexture* record = TextureQuad_RecordOfEntry(entry);
    if (record == nullptr) return false;
    // The image sits at its offset inside the frame: offset 3, origin 10 and scale 2 put its left
    // edge at x - 14. Its size on screen comes from the target size, not the source size.
    DrawEntryImage(record, entry, x, y, (entry->xOffset - xOrigin) * xScale,
                   (entry->yOffset - yOrigin) * yScale, entry->targetWidth * xScale,
                   entry->targetHeight * yScale, angle, GR_Draw_CornerColours(colour, alpha));
    return true;
}

bool GR_Texture_DrawPart(int id, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, float angle, uint32_t colour, float alpha) {
    uint32_t colours[4];
    Fill(colours, TextureQuad_ColourWord(colour, alpha, false));
    return DrawIdPart(id, left, top, width, height, x, y, xScale, yScale, angle, kThreshold, colours);
}

bool GR_Texture_DrawPartTPE(TexturePageEntry* entry, float left, float top, float width, float height,
                            float x, float y, float xScale, float yScale, float angle, uint32_t colour,
                            float alpha) {
    return DrawEntryPart(entry, left, top, width, height, x, y, xScale, yScale, angle, kThreshold,
                         GR_Draw_CornerColours(colour, alpha), true);
}

bool GR_Texture_DrawPartExt(int id, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                            uint32_t c4, float alpha) {
    // Alpha is truncated here but rounded in the entry form, so the two can differ by one step for
    // the same alpha.
    const uint32_t colours[4] = {
        TextureQuad_ColourWord(c1, alpha, false), TextureQuad_ColourWord(c2, alpha, false),
        TextureQuad_ColourWord(c3, alpha, false), TextureQuad_ColourWord(c4, alpha, false)};
    return DrawIdPart(id, left, top, width, height, x, y, xScale, yScale, angle, kExtThreshold, colours);
}

bool GR_Texture_DrawPartExtTPE(TexturePageEntry* entry, float left, float top, float width, float height,
                               float x, float y, float xScale, float yScale, float angle, uint32_t c1,
                               uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
    uint32_t colours[4] = {TextureQuad_ColourWord(c1, alpha, true), TextureQuad_ColourWord(c2, alpha, true),
                           TextureQuad_ColourWord(c3, alpha, true), TextureQuad_ColourWord(c4, alpha, true)};
    // Writes the corner's number, 0 to 3, into bits 0 and 16 of its colour: bit 0 holds the low
    // digit and bit 16 the high one. Four words of 0xFFFFFFFF become 0xFFFEFFFE, 0xFFFEFFFF,
    // 0xFFFFFFFE and 0xFFFFFFFF. The alpha byte is not touched.
    if (GR_Draw_GetCornerIds()) {
        colours[0] &= ~0x10001u;
        colours[1] = (colours[1] & ~0x10001u) | 0x1;
        colours[2] = (colours[2] & ~0x10001u) | 0x10000;
        colours[3] |= 0x10001u;
    }
    // The last argument leaves out the source scaling, so one target pixel of the part covers one
    // page pixel.
    return DrawEntryPart(entry, left, top, width, height, x, y, xScale, yScale, angle, kExtThreshold, colours,
                         false);
}

bool GR_Texture_DrawPosTPE(TexturePageEntry* entry, float x1, float y1, float x2, float y2, float x3,
                           float y3, float x4, float y4, uint32_t colour, float alpha) {
    const CTexture* record = TextureQuad_RecordOfEntry(entry);
    if (record == nullptr) return false;
    // The corners are used as given, so the entry's offset and target size play no part. The quad
    // is split from the first corner to the third, and the texture bends along that line when the
    // shape is not a parallelogram.
    const float corners[8] = {x1, y1, x2, y2, x3, y3, x4, y4};
    GR_Texture_EmitQuad(record->texture, corners, entry->x * record->texelWidth,
                        entry->y * record->texelHeight, (entry->x + entry->width) * record->texelWidth,
                        (entry->y + entry->height) * record->texelHeight,
                        GR_Draw_CornerColours(colour, alpha));
    return true;
}

bool GR_Texture_Draw(int id, float x, float y) {
    const CTexture* record = TextureQuad_RecordOfId(id);
    if (record == nullptr) return false;
    float corners[8];
    // Angle 0 is below the threshold, so the corners are plain sums. The record's size is used as
    // it stands, without the 8 x 8 replacement of GR_Texture_DrawStretched.
    TextureQuad_Place(corners, x, y, 0.0f, 0.0f, record->width, record->height, 0.0f, kThreshold);
    GR_Texture_EmitQuad(record->texture, corners, 0.0f, 0.0f, record->width * record->texelWidth,
                        record->height * record->texelHeight,
                        GR_Draw_CornerColours(0xFFFFFF, GR_Draw_GetAlpha()));
    return true;
}

bool GR_Texture_DrawTPE(TexturePageEntry* entry, float x, float y) {
    const CTexture* record = TextureQuad_RecordOfEntry(entry);
    if (record == nullptr) return false;
    // Scale 1 and origin 0: the offset inside the frame goes in unchanged.
    DrawEntryImage(record, entry, x, y, entry->xOffset, entry->yOffset, entry->targetWidth,
                   entry->targetHeight, 0.0f, GR_Draw_CornerColours(0xFFFFFF, GR_Draw_GetAlpha()));
    return true;
}
