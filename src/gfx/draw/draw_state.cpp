/*
 * Keeps the current drawing settings in globals and turns colours and alphas into packed vertex
 * words. The draw colour always carries the byte of the draw alpha, so both setters rebuild it.
 * Circle tables and corner sets are filled during static initialisation, while the white texture
 * waits for an explicit call.
 */
#include "gfx/draw/draw_state.h"

#include "gfx/texture/texture.h"
#include "gfx/vertex/vertex_batch.h"

#include <algorithm>
#include <cmath>

uint32_t g_DrawColour = 0xFF000000;
int32_t g_DrawAlpha = 255;
int32_t g_CirclePrecision = 24;
float g_CircleCos[65];
float g_CircleSin[65];
float g_DrawDepth = 0.0f;
bool g_DrawNoCulling = false;
int32_t g_WhiteTexture = -1;

namespace {

bool g_cornerIds = false;
// Starts at 1 to match the opaque words the white sets are first filled with.
float g_cachedAlpha = 1.0f;
uint32_t g_whiteCornerIds[4];
uint32_t g_whitePlain[4];
uint32_t g_general[4];

void BuildTables(int32_t precision) {
    constexpr float kPi = 3.1415927f;
    // The end point is included so that a circle's last segment closes on its first point;
    // precision 64 therefore needs all 65 entries.
    for (int32_t i = 0; i <= precision; ++i) {
        const float angle = static_cast<float>(2 * i) * kPi / static_cast<float>(precision);
        g_CircleCos[i] = std::cos(angle);
        g_CircleSin[i] = std::sin(angle);
    }
}

// Corner ids: top-left neither bit, top-right bit 0, bottom-right bit 16, bottom-left both.
void FillCornerIds(uint32_t* set, uint32_t word) {
    // Both id bits are cleared first, so the colour's own red and blue low bits cannot pass for an
    // id. Opaque white becomes 0xFFFEFFFE, 0xFFFEFFFF, 0xFFFFFFFE and 0xFFFFFFFF.
    const uint32_t base = word & ~0x10001u;
    set[0] = base;
    set[1] = base | 0x1;
    set[2] = base | 0x10000;
    set[3] = base | 0x10001;
}

void FillPlain(uint32_t* set, uint32_t word) {
    set[0] = set[1] = set[2] = set[3] = word;
}

struct TablesAtStart {
    TablesAtStart() {
        GR_Draw_InitCircleTable();
        FillCornerIds(g_whiteCornerIds, 0xFFFFFFFF);
        FillPlain(g_whitePlain, 0xFFFFFFFF);
        FillPlain(g_general, 0xFFFFFFFF);
    }
};
const TablesAtStart g_tablesAtStart;

} // namespace

uint32_t Colour_AlphaToByte(float alpha) {
    const float clamped = alpha > 0.0f ? (alpha > 1.0f ? 1.0f : alpha) : 0.0f; // NaN gives 0
    return static_cast<uint32_t>(clamped * 255.0f);
}

uint32_t Colour_WithAlpha(uint32_t colour, uint32_t alphaByte) {
    return (alphaByte << 24) | (colour & 0xFFFFFF);
}

void GR_Draw_SetColour(uint32_t colour) {
    // The top byte of the given colour is dropped in favour of the current draw alpha.
    g_DrawColour = Colour_WithAlpha(colour, static_cast<uint32_t>(g_DrawAlpha));
}

void GR_Draw_SetAlpha(float alpha) {
    // Only the byte is kept, so an alpha of 0.5 is stored as 127 and reads back as about 0.498.
    g_DrawAlpha = static_cast<int32_t>(Colour_AlphaToByte(alpha));
    g_DrawColour = Colour_WithAlpha(g_DrawColour, static_cast<uint32_t>(g_DrawAlpha));
}

uint32_t GR_Draw_GetColour() {
    return g_DrawColour;
}

float GR_Draw_GetAlpha() {
    return static_cast<float>(g_DrawAlpha) / 255.0f;
}

void GR_Draw_SetCirclePrecision(int32_t n) {
    int32_t precision = n > 4 ? n : 4;
    // Clearing the low two bits rounds down to a multiple of 4: 30 becomes 28, and 100 is cut to
    // 64.
    precision = precision > 64 ? 64 : precision & ~3;
    g_CirclePrecision = precision;
    BuildTables(precision);
}

int32_t GR_Draw_GetCirclePrecision() {
    return g_CirclePrecision;
}

void GR_Draw_InitCircleTable() {
    g_CirclePrecision = 24;
    BuildTables(24);
}

float GR_Draw_ClampDepth(float depth) {
    // std::clamp would let NaN through to the vertices.
    if (std::isnan(depth)) return 0.0f;
    return std::clamp(depth, -16000.0f, 16000.0f);
}

void GR_Draw_SetDepth(float depth) {
    g_DrawDepth = GR_Draw_ClampDepth(depth);
}

void GR_Draw_CreateWhiteTexture() {
    // An id that still resolves to a texture makes a repeated call do nothing.
    if (GR_Texture_GetInfo(g_WhiteTexture) != nullptr) return;
    const uint8_t white[4] = {0xff, 0xff, 0xff, 0xff};
    g_WhiteTexture = GR_Texture_CreateFromRGBA(1, 1, white, 4);
}

void GR_Draw_ReleaseWhiteTexture() {
    GR_Texture_Unload(g_WhiteTexture);
    // Forgetting the id lets a later create call make a new texture.
    g_WhiteTexture = -1;
}

DeviceTexture* GR_Draw_WhiteDeviceTexture() {
    const CTexture* record = GR_Texture_GetInfo(g_WhiteTexture);
    return record != nullptr ? record->texture : nullptr;
}

void GR_Clear(uint32_t colour) {
    // Primitives batched before the clear must reach the target first, or they would be drawn over
    // the cleared surface.
    GR_Batch_Flush();
    GR_D3D_Clear(colour, 1.0f, 7);
}

void GR_ClearAlpha(uint32_t colour, float alpha) {
    GR_Clear(Colour_WithAlpha(colour, Colour_AlphaToByte(alpha)));
}

void GR_Draw_SetCornerIds(bool on) {
    g_cornerIds = on;
}

bool GR_Draw_GetCornerIds() {
    return g_cornerIds;
}

const uint32_t* GR_Draw_CornerColours(uint32_t colour, float alpha) {
    // NaN (a division of zero by zero in game code) draws nothing; the white sets' cache could not
    // tell one NaN from another. Infinities are held to 0 and 1 by the byte conversion.
    if (std::isnan(alpha)) alpha = 0.0f;
    const uint32_t word = Colour_WithAlpha(colour, Colour_AlphaToByte(alpha));
    if ((colour & 0xFFFFFF) == 0xFFFFFF) {
        // An alpha within 0.0001 of the cached one reuses the old words, even where its own byte
        // would differ: 0.99995 after 1.0 still gives 255.
        if (std::fabs(alpha - g_cachedAlpha) > 0.0001f) {
            // Both white sets are refilled together because they share one cached alpha; switching
            // corner ids then needs no rebuild.
            FillCornerIds(g_whiteCornerIds, word);
            FillPlain(g_whitePlain, word);
            g_cachedAlpha = alpha;
        }
        return g_cornerIds ? g_whiteCornerIds : g_whitePlain;
    }
    // Other colours have no cache: their single set is rewritten on each call.
    if (g_cornerIds)
        FillCornerIds(g_general, word);
    else
        FillPlain(g_general, word);
    return g_general;
}
