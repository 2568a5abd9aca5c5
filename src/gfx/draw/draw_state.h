// The draw state: the draw colour and alpha, the circle precision with its cosine and sine tables, the
// drawing depth, the 1 x 1 white texture every untextured primitive is batched with, and the corner
// colours of textured quads. Script colours are 0xBBGGRR; a vertex colour is (alpha byte << 24) |
// (colour & 0xFFFFFF), the alpha byte of an alpha a being trunc(clamp(a, 0, 1) x 255). The values keep
// across frames and rooms until set. Main thread only.
#pragma once

#include <cstdint>

struct DeviceTexture;

extern uint32_t g_DrawColour;                  // colour with the draw alpha byte on top; 0xFF000000 at start
extern int32_t g_DrawAlpha;                    // 0..255; 255 at start
extern int32_t g_CirclePrecision;              // segments of a full circle, 4..64, a multiple of 4
extern float g_CircleCos[65], g_CircleSin[65]; // cos and sin of 2 pi i / precision, i = 0..precision
extern float g_DrawDepth;                      // z of every vertex drawn
extern int32_t g_WhiteTexture;                 // texture id of the white texture; -1 while there is none
extern bool g_DrawNoCulling;                   // sprites are drawn without the view test (the cursor)

// The offset added to the coordinates of the untextured primitives: (1, 1).
constexpr float kPrimitiveOffsetX = 1.0f, kPrimitiveOffsetY = 1.0f;

// An alpha of 0..1 as a byte, truncated: below 0 and NaN give 0, above 1 gives 255.
uint32_t Colour_AlphaToByte(float alpha);
uint32_t Colour_WithAlpha(uint32_t colour, uint32_t alphaByte);

void GR_Draw_SetColour(uint32_t colour);
void GR_Draw_SetAlpha(float alpha);
uint32_t GR_Draw_GetColour();
float GR_Draw_GetAlpha();

// Precision max(n, 4), at most 64, else rounded down to a multiple of 4; the tables are built again.
void GR_Draw_SetCirclePrecision(int32_t n);
int32_t GR_Draw_GetCirclePrecision();
// Precision 24 and its tables (start-up).
void GR_Draw_InitCircleTable();

// The value clamped to -16000..16000 (NaN to 0); the drawing depth set to that.
float GR_Draw_ClampDepth(float depth);
void GR_Draw_SetDepth(float depth);

// Makes the white texture (once) and releases it (graphics shut-down).
void GR_Draw_CreateWhiteTexture();
void GR_Draw_ReleaseWhiteTexture();
// Its device texture; null while there is none.
DeviceTexture* GR_Draw_WhiteDeviceTexture();

// Submits the batch and clears colour (the word given), depth (1.0) and stencil (0) of the bound targets.
void GR_Clear(uint32_t colour);
// The same with the alpha byte of alpha put over the 24-bit colour.
void GR_ClearAlpha(uint32_t colour, float alpha);

// While on, the four corner colours carry corner ids in bit 0 (red) and bit 16 (blue): top-left neither,
// top-right bit 0, bottom-right bit 16, bottom-left both.
void GR_Draw_SetCornerIds(bool on);
bool GR_Draw_GetCornerIds();
// Four corner colour words (top-left, top-right, bottom-right, bottom-left) for a 24-bit colour and an
// alpha (byte trunc(alpha x 255) limited to 0..255: +inf gives 255, NaN gives 0). White uses sets
// cached for the last alpha (rebuilt when it differs by more than 0.0001). The words stay valid until the
// next call.
const uint32_t* GR_Draw_CornerColours(uint32_t colour, float alpha);
