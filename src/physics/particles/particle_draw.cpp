// Particles drawn as quads of a sprite frame, batched with the frame's texture.
#include "gfx/draw/draw_state.h"
#include "gfx/draw/vertices.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_load_manager.h"
#include "gfx/texture/texture_page_entry.h"
#include "gfx/vertex/vertex_batch.h"
#include "physics/physics_world.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kBatchVertexLimit = 16384;
// Rounded down to whole quads: 16384 / 6 is 2730, which fills 16380 vertices.
constexpr int32_t kQuadsPerBatch = kBatchVertexLimit / 6;

// Everything about the sprite frame that is the same for each particle, worked out once per draw
// call.
struct QuadSource {
    const CTexture* texture;
    float u0, v0, u1, v1;
    float left, top, width, height; // target rectangle relative to the particle, before scaling
};

// The sprite frame's quad, or false when the sprite has no frames or its texture cannot be had.
bool FrameQuad(int32_t spriteIndex, int32_t frame, QuadSource* quad) {
    const CSprite* sprite = Sprite_Get(spriteIndex);
    if (sprite == nullptr || sprite->frameCount <= 0 || sprite->frames == nullptr) return false;
    const int32_t n = sprite->WrapFrame(frame);
    // The frame was wrapped by the sprite, but the list has its own length, so the index is
    // checked against that before use.
    if (n >= sprite->frameListCount) return false;
    const TexturePageEntry* entry = sprite->frames[n];
    // The texture has to be loaded before it is fetched, because the texel sizes below are read
    // from it.
    if (entry == nullptr || !GR_Texture_EnsureLoaded(entry->texture, true, false, false, true)) return false;
    const CTexture* texture = GR_Texture_Get(entry->texture, false, false, false, true);
    if (texture == nullptr) return false;
    quad->texture = texture;
    quad->u0 = entry->x * texture->texelWidth;
    quad->v0 = entry->y * texture->texelHeight;
    quad->u1 = (entry->x + entry->width) * texture->texelWidth;
    quad->v1 = (entry->y + entry->height) * texture->texelHeight;
    // Relative to the sprite's origin: an offset of 2 with an origin of 16 puts the left edge 14
    // pixels left of the particle.
    quad->left = static_cast<float>(entry->xOffset - sprite->xOrigin);
    quad->top = static_cast<float>(entry->yOffset - sprite->yOrigin);
    // A target size of 0 is drawn as 1 pixel, so the quad keeps an area.
    quad->width = static_cast<float>(entry->targetWidth != 0 ? entry->targetWidth : 1);
    quad->height = static_cast<float>(entry->targetHeight != 0 ? entry->targetHeight : 1);
    return true;
}

// Corners run top left, top right, bottom right, bottom left as x, y pairs, and out must have room
// for six vertices.
void EmitQuad(TexturedVertex* out, const QuadSource& quad, const float corners[8], uint32_t colour) {
    const float us[4] = {quad.u0, quad.u1, quad.u1, quad.u0}, vs[4] = {quad.v0, quad.v0, quad.v1, quad.v1};
    // Two triangles, 0-1-2 and 2-3-0, share the diagonal between corners 0 and 2.
    static constexpr int kOrder[6] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; ++i) {
        const int c = kOrder[i];
        out[i] = {us[c], vs[c], colour, corners[2 * c], corners[2 * c + 1], g_DrawDepth};
    }
}

// Writes one quad per passing particle, asking the batch for at most kQuadsPerBatch quads at a time, so
// that no batch of particles passes the limit.
template <typename Corners, typename Colour>
void DrawQuads(const CParticleSystem& particles, float pixels, uint32_t mask, int32_t category,
               const QuadSource& quad, Corners corners, Colour colourOf) {
    // Collected first so that each batch can be asked for its exact vertex count.
    std::vector<int32_t> passing;
    for (int32_t i = 0; i < particles.Count(); ++i) {
        const uint32_t flags = particles.Flags()[i];
        // A particle without flags passes whatever the mask is, and category 0 accepts all
        // categories. Flags 6 pass mask 2 but not mask 1.
        if ((flags == 0 || (flags & mask) != 0) && (category == 0 || particles.UserData()[i] == category))
            passing.push_back(i);
    }
    // With 6000 passing particles the batches hold 2730, 2730 and 540 quads.
    for (size_t start = 0; start < passing.size(); start += kQuadsPerBatch) {
        const int32_t quads = static_cast<int32_t>(std::min<size_t>(kQuadsPerBatch, passing.size() - start));
        // A batch holds at most the limit: what is pending goes first when this would pass it.
        if (GR_Batch_State().pendingCount + quads * 6 > kBatchVertexLimit) GR_Batch_Flush();
        auto* out = static_cast<TexturedVertex*>(
            GR_Batch_AllocVertices(PR_TRIANGLELIST, quad.texture->texture, sizeof(TexturedVertex), quads * 6));
        // Gives up on the remaining particles; batches already written stay.
        if (out == nullptr) return;
        for (int32_t q = 0; q < quads; ++q) {
            const int32_t i = passing[start + q];
            float placed[8];
            // Positions are in world units; pixels is the inverse of the world's scale.
            corners(particles.Positions()[i].x * pixels, particles.Positions()[i].y * pixels, placed);
            EmitQuad(out + 6 * q, quad, placed, colourOf(i));
        }
    }
}

} // namespace

// Each particle keeps its own colour, and the frame is drawn unscaled and unturned. Nothing is
// drawn when the frame has no usable quad.
void CPhysicsWorld::DrawParticles(uint32_t mask, int32_t category, int32_t sprite, int32_t frame) {
    QuadSource quad;
    if (!FrameQuad(sprite, frame, &quad)) return;
    const ParticleColour* colours = particles.Colours();
    DrawQuads(
        particles, 1.0f / scale, mask, category, quad,
        [&](float px, float py, float* out) {
            const float x1 = px + quad.left, y1 = py + quad.top;
            const float x2 = x1 + quad.width, y2 = y1 + quad.height;
            const float corners[8] = {x1, y1, x2, y1, x2, y2, x1, y2};
            std::copy(corners, corners + 8, out);
        },
        [&](int32_t i) {
            const ParticleColour& c = colours[i];
            // Alpha goes in the top byte and red in the lowest: a 255, b 0, g 128, r 255 gives
            // 0xFF0080FF.
            return static_cast<uint32_t>(c.a) << 24 | static_cast<uint32_t>(c.b) << 16 |
                   static_cast<uint32_t>(c.g) << 8 | c.r;
        });
}

void CPhysicsWorld::DrawParticlesExt(uint32_t mask, int32_t category, int32_t sprite, int32_t frame, float xScale,
                                     float yScale, float angle, uint32_t colour, float alpha) {
    QuadSource quad;
    if (!FrameQuad(sprite, frame, &quad)) return;
    // An alpha that is not finite counts as 0, that is, fully transparent.
    const float scaledAlpha = std::isfinite(alpha) ? alpha * 255.0f : 0.0f;
    // Clamped before the cast, because converting a float outside the integer's range is
    // undefined. An alpha of 0.5 gives 127.5, cut to 127.
    const uint32_t alphaByte = scaledAlpha <= 0.0f ? 0 : scaledAlpha >= 255.0f ? 255 : static_cast<uint32_t>(scaledAlpha);
    // The colour's own top byte is dropped, so only the alpha argument decides transparency.
    const uint32_t word = alphaByte << 24 | (colour & 0xFFFFFF);
    // Angles this close to zero skip the rotation and use the offsets as they are. The angle is in
    // radians, since it goes straight to cos and sin.
    const bool turned = std::fabs(angle) >= 0.001f;
    const float c = std::cos(angle), s = std::sin(angle);
    // Scaling is about the sprite's origin, so a negative scale mirrors the quad around the
    // particle.
    const float dx1 = quad.left * xScale, dx2 = dx1 + quad.width * xScale;
    const float dy1 = quad.top * yScale, dy2 = dy1 + quad.height * yScale;
    // One set of corner offsets serves all particles; only the particle's position is added later.
    const float offsets[8] = {dx1, dy1, dx2, dy1, dx2, dy2, dx1, dy2};
    DrawQuads(
        particles, 1.0f / scale, mask, category, quad,
        [&](float px, float py, float* out) {
            for (int k = 0; k < 8; k += 2) {
                const float ox = offsets[k], oy = offsets[k + 1];
                // With y pointing down, a positive angle turns counterclockwise: at a quarter turn
                // the offset (10, 0) becomes (0, -10), straight up.
                out[k] = px + (turned ? ox * c + oy * s : ox);
                out[k + 1] = py + (turned ? -ox * s + oy * c : oy);
            }
        },
        [&](int32_t) { return word; });
}
