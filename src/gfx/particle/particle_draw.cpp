#include "gfx/particle/particle_draw.h"

#include "gfx/draw/draw_state.h"
#include "gfx/draw/render_state_manager.h"
#include "gfx/draw/texture_draw.h"
#include "gfx/draw/vertices.h"
#include "gfx/particle/particle_shapes.h"
#include "gfx/particle/particle_system.h"
#include "gfx/particle/particle_type.h"
#include "gfx/vertex/vertex_batch.h"

#include <array>
#include <climits>
#include <cmath>

namespace {

ParticleSpriteLink s_sprites;

constexpr float Fold(float w) {
    return (w > 2 ? 4 - w : w) - 1;
}

// Fold(k / 4) for the sixteen phases of the angle and size wiggles, looked up: the fold's test goes either
// way from one particle to the next, which a branch predicts badly.
constexpr std::array<float, 16> kFolds = [] {
    std::array<float, 16> table{};
    for (int k = 0; k < 16; ++k)
        table[static_cast<size_t>(k)] = Fold(static_cast<float>(k) * 0.25f);
    return table;
}();

// The wiggle of a phase (Particle_Phase) of the sixteen.
float Wiggle(int32_t phase) {
    return kFolds[static_cast<size_t>(phase)];
}

void DrawShape(DeviceTexture* texture, float x, float y, float xs, float ys, float angle, uint32_t colour,
               float alpha) {
    auto* v = static_cast<TexturedVertex*>(GR_Batch_AllocVertices(PR_TRIANGLELIST, texture, 24, 6));
    if (v == nullptr) return;
    const float cx = std::trunc(x), cy = std::trunc(y);
    const float left = -32 * xs, right = 64 * xs - 32 * xs, top = -32 * ys, bottom = 64 * ys - 32 * ys;
    const float s = std::fabs(angle) < 0.0001f ? 0.0f : std::sin(angle * 0.017453292f);
    const float c = std::fabs(angle) < 0.0001f ? 1.0f : std::cos(angle * 0.017453292f);
    const uint32_t word = Colour_WithAlpha(colour, Colour_AlphaToByte(alpha));
    const float z = g_DrawDepth;
    const float corners[6][4] = {{left, top, 0, 0},     {right, top, 1, 0},    {right, bottom, 1, 1},
                                 {right, bottom, 1, 1}, {left, bottom, 0, 1}, {left, top, 0, 0}};
    for (int i = 0; i < 6; ++i) {
        const float dx = corners[i][0], dy = corners[i][1];
        v[i].x = cx + c * dx + s * dy;
        v[i].y = cy - s * dx + c * dy;
        v[i].z = z;
        v[i].u = corners[i][2];
        v[i].v = corners[i][3];
        v[i].colour = word;
    }
}

} // namespace

void Particle_SetSpriteLink(const ParticleSpriteLink& link) {
    s_sprites = link;
}

void ParticleSystem_Draw(int32_t s, uint32_t colour, float alpha) {
    const ParticleSystem* first = ParticleSystem_Get(s);
    if (first == nullptr) return;
    const uint32_t serial = first->serial;
    // An emitter's draw may run script code (particle_draw.h): the system is found again for each one.
    for (int32_t e = 0;; ++e) {
        const ParticleSystem* ps = ParticleSystem_Get(s);
        if (ps == nullptr || ps->serial != serial || e >= ps->emitterCount) return;
        const int32_t count = ps->emitters[e]->count;
        if (ps->oldestFirst != 0)
            Particle_DrawEmitter(s, e, 0, count, 1, colour, alpha);
        else
            Particle_DrawEmitter(s, e, count - 1, -1, -1, colour, alpha);
    }
}

namespace {

// What the particles of one type are drawn with, looked up again only when the type changes from one
// particle to the next (drawing makes and frees no type, sprite or shape image).
struct TypeLook {
    int32_t index = -1;
    const ParticleType* type = nullptr;
    bool sprite = false;
    int32_t frames = 0;
    TexturePageEntry* image = nullptr;
    DeviceTexture* texture = nullptr;

    void Set(int32_t t) {
        index = t;
        type = ParticleType_Get(t);
        if (type == nullptr) return;
        sprite = s_sprites.exists != nullptr && s_sprites.exists(type->sprite);
        frames = sprite ? s_sprites.frameCount(type->sprite) : 0;
        const bool shape = !sprite && type->shape >= 0 && type->shape <= 13;
        image = shape ? ParticleShape_Override(type->shape) : nullptr;
        texture = shape && image == nullptr ? ParticleShape_Texture(type->shape) : nullptr;
    }
};

// A channel times a channel over 255, truncated (as the same sum in doubles would be).
uint32_t Tint(uint32_t a, uint32_t b) {
    return (a & 0xFF) * (b & 0xFF) / 255;
}

} // namespace

void Particle_DrawEmitter(int32_t s, int32_t e, int32_t first, int32_t end, int32_t step, uint32_t colour,
                          float alpha) {
    const ParticleSystem* ps = ParticleSystem_Get(s);
    const ParticleEmitter* em = ParticleEmitter_Get(s, e);
    if (ps == nullptr || em == nullptr || step == 0) return;
    const uint32_t serial = em->serial;
    bool additive = false;
    TypeLook look;
    for (int32_t i = first; step > 0 ? i < end : i > end; i += step) {
        if (i < 0 || i >= em->count) break;
        const Particle* p = &em->particles[i];
        // The records are read in turn while the batches drawn in between fill the caches.
        if (const int32_t ahead = i + 8 * step; ahead >= 0 && ahead < em->count)
            __builtin_prefetch(&em->particles[ahead]);
        if (p->life <= 0) break;
        if (p->type != look.index) look.Set(p->type);
        const ParticleType* type = look.type;
        if (type == nullptr) continue;
        if (!look.sprite && (type->shape < 0 || type->shape > 13)) break;
        int32_t frame = p->frame;
        if (look.sprite) {
            const int32_t n = look.frames;
            if (n <= 0) break;
            if (type->animate) {
                // In 64 bits; a frame past the integers' range (a very old particle) is taken modulo the
                // frame count, as the sprite's drawing wraps frames.
                const int64_t f = type->stretch ? int64_t{n} * p->age / p->life + p->frame : int64_t{p->frame} + p->age;
                frame = static_cast<int32_t>(f > INT32_MAX ? f % n : f);
            }
        }
        const float wAngle = Wiggle(Particle_Phase(*p, 2, 16));
        const float wSize = Wiggle(Particle_Phase(*p, 1, 16));
        float angle = p->angle;
        if (type->angRelative) angle += p->direction;
        angle += wAngle * type->angWiggle;
        const float size = p->size + wSize * type->sizeWiggle;
        if (type->additive && !additive) {
            GR_SetBlendKind(1);
            additive = true;
        } else if (!type->additive && additive) {
            GR_SetBlendKind(0);
            additive = false;
        }
        const uint32_t tint = Tint(p->colour, colour) | Tint(p->colour >> 8, colour >> 8) << 8 |
                              Tint(p->colour >> 16, colour >> 16) << 16;
        const float a = alpha * p->alpha;
        const float x = ps->x + p->x, y = ps->y + p->y;
        const float xs = size * type->xScale, ys = size * type->yScale;
        if (look.sprite) {
            s_sprites.draw(type->sprite, frame, x, y, xs, ys, angle, tint, a);
            // The sprite's draw may have run script code: the system, the emitter and the type are found
            // again, and the pass ends when the emitter is gone or remade.
            ps = ParticleSystem_Get(s);
            em = ParticleEmitter_Get(s, e);
            if (ps == nullptr || em == nullptr || em->serial != serial) break;
            look = TypeLook{};
        } else if (look.image != nullptr) {
            GR_Texture_DrawStretchedTPE(look.image, 32, 32, x, y, xs, ys, angle * 0.017453292f, tint, a);
        } else if (look.texture != nullptr) {
            DrawShape(look.texture, x, y, xs, ys, angle, tint, a);
        }
    }
    GR_SetBlendKind(0);
}
