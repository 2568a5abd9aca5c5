/*
 * Collects the vertices of one primitive in a static buffer and hands them to the batch in a
 * single copy. GR_Draw_PrimitiveBegin resets the shared g_primitive and settles the texture, the
 * vertex calls append to g_vertices, and GR_Draw_PrimitiveEnd submits them. End leaves the state
 * as it is; only the next Begin empties it.
 */
#include "gfx/draw/user_primitive.h"

#include "gfx/draw/draw_state.h"
#include "gfx/draw/vertices.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_load_manager.h"
#include "gfx/texture/texture_page_entry.h"
#include "gfx/vertex/vertex_batch.h"
#include "runtime/values/code_error.h"

#include <cstring>

namespace {

constexpr int kMaxVertices = 1001;

UserPrimitive g_primitive;
TexturedVertex g_vertices[kMaxVertices];

// Vertices past the limit are dropped silently. Each one keeps the depth in force when it was
// added.
void Append(float x, float y, float u, float v, uint32_t colour) {
    if (g_primitive.count >= kMaxVertices) return;
    g_vertices[g_primitive.count++] = {u, v, colour, x, y, g_DrawDepth};
}

// Maps 0..1 across an entry's image to its place on the page: x 100, target width 50 and page
// width 1000 turn u = 0.5 into 0.125. Without an entry or page size the values pass unchanged.
void TexCoord(float* u, float* v) {
    const TexturePageEntry* entry = TexturePageEntry_FromHandle(g_primitive.entry);
    if (entry == nullptr || g_primitive.pageWidth == 0 || g_primitive.pageHeight == 0) return;
    *u = (entry->x + *u * entry->targetWidth) / g_primitive.pageWidth;
    *v = (entry->y + *v * entry->targetHeight) / g_primitive.pageHeight;
}

// The caller only tests whether this is above zero; the vertex count itself is what gets
// submitted.
int PrimitiveCount(int kind, int n) {
    switch (kind) {
    case 1:
        return n;
    case 2:
        return n / 2;
    case 3:
        return n - 1;
    case 4:
        return n / 3;
    default:
        return n - 2;
    }
}

} // namespace

void GR_Draw_PrimitiveBegin(int32_t kind, int64_t texture) {
    g_primitive = UserPrimitive{};
    g_primitive.kind = kind;
    // The range is tested in 64 bits before the cast. A number that fails here may still be an
    // entry handle, so it goes on to the lookup below.
    if (texture >= 0 && texture < GR_Texture_Count() &&
        GR_Texture_EnsureLoaded(static_cast<int>(texture), true, false, false, true)) {
        g_primitive.texture = static_cast<int32_t>(texture);
        return;
    }
    // -1 asks for no texture and is no error.
    if (texture == -1) return;
    TexturePageEntry* entry = TexturePageEntry_FromHandle(texture);
    if (entry == nullptr) {
        Code_RaiseErrorText("Illegal texture supplied.");
        return;
    }
    g_primitive.entry = texture;
    g_primitive.texture = entry->texture;
    if (const CTexture* page = GR_Texture_GetInfo(entry->texture)) {
        g_primitive.pageWidth = page->width;
        g_primitive.pageHeight = page->height;
    }
}

void GR_Draw_Vertex(float x, float y) {
    Append(x, y, 0.0f, 0.0f, g_DrawColour);
}

void GR_Draw_VertexColour(float x, float y, uint32_t colour, float alpha) {
    Append(x, y, 0.0f, 0.0f, Colour_WithAlpha(colour, Colour_AlphaToByte(alpha)));
}

void GR_Draw_VertexTexture(float x, float y, float u, float v) {
    TexCoord(&u, &v);
    Append(x, y, u, v, g_DrawColour);
}

void GR_Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha) {
    TexCoord(&u, &v);
    Append(x, y, u, v, Colour_WithAlpha(colour, Colour_AlphaToByte(alpha)));
}

void GR_Draw_PrimitiveEnd() {
    const int kind = g_primitive.kind, n = g_primitive.count;
    // Too few vertices for one primitive draw nothing: kind 4 with 2 vertices gives 2 / 3 = 0.
    if (kind < 1 || kind > 6 || PrimitiveCount(kind, n) <= 0) return;
    DeviceTexture* texture = nullptr;
    if (g_primitive.texture >= 0)
        if (const CTexture* record = GR_Texture_Get(g_primitive.texture, false, false, false, true))
            texture = record->texture;
    void* room = GR_Batch_AllocVertices(kind, texture, 24, n);
    // Append keeps n within the buffer, so the copy cannot read past its end.
    if (room != nullptr) std::memcpy(room, g_vertices, sizeof(TexturedVertex) * static_cast<size_t>(n));
}

const UserPrimitive& GR_Draw_GetUserPrimitive() {
    return g_primitive;
}
