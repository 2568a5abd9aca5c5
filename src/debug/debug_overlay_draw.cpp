/*
 * Draws the debug overlay's rectangles, lines and text in pixel coordinates over the frame.
 * DebugOverlay_Begin saves the render states and matrices and sets up a pixel projection; the
 * drawing calls then add vertices to the shared batch, and DebugOverlay_End flushes them and
 * restores what was saved. With a canvas set, filled rectangles, text widths and shadowed text go
 * to it instead of the batch. Begin and End share one saved state, so pairs must not be nested.
 */
#include "debug/debug_overlay_draw.h"

#include "gfx/device/device.h"
#include "gfx/display/device_frame.h"
#include "gfx/draw/render_state_manager.h"
#include "gfx/draw/vertices.h"
#include "gfx/matrix_state.h"
#include "debug/timing_markers.h"
#include "gfx/vertex/vertex_batch.h"
#include "sprite/font/builtin_font_data.h"
#include "sprite/font/text.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

constexpr int32_t kFirstGlyph = 32;
constexpr int32_t kLastGlyph = 136;
constexpr float kImageWidth = 256.0f;
constexpr float kImageHeight = 128.0f;
constexpr int32_t kTabWidth = 64;
constexpr float kTextDepth = 0.7f;
// Begin saves these states and sets them to 0, and End puts them back. Both walk the same list, so
// adding a state here covers both.
constexpr int kRememberedStates[] = {1, 8, 13, 21};

struct SavedState {
    uint32_t states[std::size(kRememberedStates)];
    Matrix4 view;
    Matrix4 projection;
    bool active;
} s_saved{};

// Only borrowed: whoever sets a canvas keeps it alive until it is replaced or set to null.
DebugOverlayCanvas* s_canvas = nullptr;
// Panel lines are 15 pixels apart, one pixel more than this font's glyphs are high.
constexpr int32_t kPanelLineHeight = 15;

// The glyph box {u, v, advance, height} of a character, null outside the table.
const uint8_t* Glyph(unsigned char c) {
    if (c < kFirstGlyph || c > kLastGlyph) return nullptr;
    // Four bytes per glyph, starting at the space: 'A' is 65, so its box begins at byte (65 - 32)
    // * 4 = 132.
    return &g_DebugFontBoxes[(c - kFirstGlyph) * 4];
}

// The pen's next x for one character: a tab to the next multiple of 64 (staying on one), a glyph by its
// advance, anything else by nothing.
float Advance(float x, unsigned char c, float scaleX) {
    // A tab at x = 70 moves to 128, while one at 64 stays there. The horizontal scale does not
    // affect tab stops.
    if (c == '\t') return std::ceil(x / kTabWidth) * kTabWidth;
    const uint8_t* glyph = Glyph(c);
    return glyph != nullptr ? x + glyph[2] * scaleX : x;
}

} // namespace

void DebugOverlay_InitTimingBar() {
    // Made now and kept for the overlay's text; one that cannot be made is asked for again by each draw.
    (void)GR_Text_DebugFontImage();
    Timing_Stop();
}

int32_t DebugOverlay_LineHeight() {
    return kPanelLineHeight;
}

void DebugOverlay_SetCanvas(DebugOverlayCanvas* canvas) {
    s_canvas = canvas;
}

void DebugOverlay_Begin() {
    // Returning here leaves active false, so the matching End does nothing either.
    if (!GR_D3D_HasDevice()) return;
    RenderStateManager::PushStates();
    for (size_t i = 0; i < std::size(kRememberedStates); ++i) {
        s_saved.states[i] = RenderStateManager::GetRenderState(kRememberedStates[i]);
        RenderStateManager::SetRenderState(kRememberedStates[i], 0);
    }
    RenderStateManager::SetRenderState(12, 1);
    GR_Matrix_Get(MATRIX_VIEW, &s_saved.view);
    GR_Matrix_Get(MATRIX_PROJECTION, &s_saved.projection);
    int width = 0, height = 0;
    GR_D3D_GetBackBufferSize(&width, &height);
    // A size of 0 is raised to 1, because the view below divides by both.
    const float w = static_cast<float>(width > 0 ? width : 1);
    const float h = static_cast<float>(height > 0 ? height : 1);
    Matrix4 projection;
    // The negative height turns the y axis over, so y grows downwards as it does for pixels.
    Matrix_BuildOrtho(&projection, w, -h, 1.0f, 32000.0f);
    Matrix4 view = Matrix_Identity();
    // The projection is centred on the origin, so the view moves the picture by half its size to
    // bring (0, 0) to the top left corner. At a width of 1280 the shift is -640 less a further
    // 1/1280.
    view.m[12] = -w / 2 - 1 / w;
    view.m[13] = 1 / h - h / 2;
    // Puts the overlay's depths, 0 for rectangles and 0.7 for text, well inside the projection's
    // range of 1 to 32000.
    view.m[14] = 16000.0f;
    const Matrix4 world = Matrix_Identity();
    GR_Matrix_SetAll(&world, &view, &projection);
    s_saved.active = true;
}

void DebugOverlay_End() {
    if (!s_saved.active) return;
    s_saved.active = false;
    // Must come before the restoring below, or vertices still waiting in the batch would be drawn
    // with the game's states and matrices.
    GR_Batch_Flush();
    for (size_t i = 0; i < std::size(kRememberedStates); ++i)
        RenderStateManager::SetRenderState(kRememberedStates[i], s_saved.states[i]);
    RenderStateManager::SetRenderState(12, 1);
    GR_Matrix_Set(MATRIX_VIEW, s_saved.view);
    GR_Matrix_Set(MATRIX_PROJECTION, s_saved.projection);
    RenderStateManager::PopStates();
}

// Two triangles that share the diagonal from (x1, y1) to (x2, y2), six vertices in all since the
// batch takes a plain triangle list.
void DebugOverlay_Quad(float x1, float y1, float x2, float y2, float depth, uint32_t colour) {
    if (!GR_D3D_HasDevice()) return;
    auto* v = static_cast<ColourVertex*>(GR_Batch_AllocVertices(PR_TRIANGLELIST, nullptr, sizeof(ColourVertex), 6));
    if (v == nullptr) return; // the batch cannot grow
    const float xs[6] = {x1, x2, x2, x2, x1, x1};
    const float ys[6] = {y1, y1, y2, y2, y2, y1};
    for (int i = 0; i < 6; ++i)
        v[i] = {xs[i], ys[i], depth, colour};
}

void DebugOverlay_Line(float x1, float y1, float x2, float y2, float depth, uint32_t colour) {
    if (!GR_D3D_HasDevice()) return;
    auto* v = static_cast<ColourVertex*>(GR_Batch_AllocVertices(PR_LINELIST, nullptr, sizeof(ColourVertex), 2));
    if (v == nullptr) return;
    v[0] = {x1, y1, depth, colour};
    v[1] = {x2, y2, depth, colour};
}

void DebugOverlay_FillRect(float x, float y, float width, float height, uint32_t colour) {
    if (s_canvas != nullptr) {
        s_canvas->FillRect(x, y, width, height, colour);
        return;
    }
    DebugOverlay_Quad(x, y, x + width, y + height, 0.0f, colour);
}

// A negative n measures the whole text; otherwise measuring stops after n characters or at the
// terminator. The pen starts at 0 and the scale is 1.
int32_t DebugOverlay_TextWidth(const char* text, int32_t n) {
    if (text == nullptr) return 0;
    if (s_canvas != nullptr) return s_canvas->TextWidth(text, n);
    float x = 0;
    for (int32_t i = 0; text[i] != '\0' && (n < 0 || i < n); ++i)
        x = Advance(x, static_cast<unsigned char>(text[i]), 1.0f);
    return static_cast<int32_t>(x);
}

// Draws up to n characters, or all for a negative or too large n, and answers the width the pen
// moved. The width is worked out even when there is no device, font image or room in the batch, so
// layout that depends on it still holds.
int32_t DebugOverlay_DrawText(float x, float y, float scaleX, float scaleY, uint32_t colour, const char* text,
                              int32_t n) {
    if (text == nullptr) return 0;
    // Starting on whole pixels keeps unscaled glyphs aligned with the texels of the font image.
    const float startX = std::trunc(x);
    const float top = std::trunc(y);
    const int32_t length = static_cast<int32_t>(std::strlen(text));
    const int32_t count = n < 0 || n > length ? length : n;
    DeviceTexture* texture = GR_D3D_HasDevice() ? GR_Text_DebugFontImage() : nullptr;
    // Reserves room for a quad per character up front, as the number of visible glyphs is known
    // only after the loop.
    TexturedVertex* v = texture != nullptr && count > 0
                            ? static_cast<TexturedVertex*>(
                                  GR_Batch_AllocVertices(PR_TRIANGLELIST, texture, sizeof(TexturedVertex), count * 6))
                            : nullptr;
    int32_t used = 0;
    // The pen holds an absolute x, so tab stops are multiples of 64 from the left edge of the
    // picture and not from the start of the text.
    float pen = startX;
    for (int32_t i = 0; i < count; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const uint8_t* glyph = Glyph(c);
        // Spaces and characters outside the table get no quad, but the pen still passes through
        // Advance below.
        if (v != nullptr && glyph != nullptr && c != ' ') {
            const float w = glyph[2] * scaleX, h = glyph[3] * scaleY;
            const float u1 = glyph[0] / kImageWidth, v1 = glyph[1] / kImageHeight;
            const float u2 = (glyph[0] + glyph[2]) / kImageWidth, v2 = (glyph[1] + glyph[3]) / kImageHeight;
            const float xs[6] = {pen, pen + w, pen + w, pen + w, pen, pen};
            const float ys[6] = {top, top, top + h, top + h, top + h, top};
            const float us[6] = {u1, u2, u2, u2, u1, u1};
            const float vs[6] = {v1, v1, v2, v2, v2, v1};
            for (int k = 0; k < 6; ++k)
                v[used * 6 + k] = {us[k], vs[k], colour, xs[k], ys[k], kTextDepth};
            ++used;
        }
        pen = Advance(pen, c, scaleX);
    }
    // Gives back the unused tail: "a b" reserves 18 vertices, fills 12 and returns 6. This works
    // because used counts the filled quads without gaps.
    if (v != nullptr && used < count) GR_Batch_ReturnVertices((count - used) * 6);
    return static_cast<int32_t>(pen - startX);
}

int32_t DebugOverlay_PrintShadowed(float x, float y, uint32_t shadow, uint32_t colour, const char* format, ...) {
    char text[2048];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 2047 characters and is still terminated.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (s_canvas != nullptr) {
        s_canvas->PrintShadowed(x, y, shadow, colour, text);
        return s_canvas->TextWidth(text, -1) + 2;
    }
    // The shadow is four copies one pixel off along the diagonals. They are drawn before the text
    // so that it covers them, as all five share one depth.
    DebugOverlay_DrawText(x - 1, y - 1, 1, 1, shadow, text, -1);
    DebugOverlay_DrawText(x + 1, y - 1, 1, 1, shadow, text, -1);
    DebugOverlay_DrawText(x - 1, y + 1, 1, 1, shadow, text, -1);
    DebugOverlay_DrawText(x + 1, y + 1, 1, 1, shadow, text, -1);
    // The 2 added covers the shadow's one pixel on either side, as in the canvas branch.
    return DebugOverlay_DrawText(x, y, 1, 1, colour, text, -1) + 2;
}
