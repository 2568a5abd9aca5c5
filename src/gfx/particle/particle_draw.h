// Drawing particle systems, and the images particles are drawn with: a sprite chosen by the type, an
// embedded image of the game data file named after the type's shape, or the shape's built-in texture
// made at start-up from the runner's image table (particle_shapes.h). Main thread only.
#pragma once

#include <cstdint>

// The sprites of the sprite table, reached through a link the sprites install (without it particles
// always take their shapes).
struct ParticleSpriteLink {
    bool (*exists)(int32_t sprite) = nullptr;
    int32_t (*frameCount)(int32_t sprite) = nullptr;
    // The frame at (x, y), scaled, rotated by angle degrees, with colour (0xBBGGRR) and alpha.
    void (*draw)(int32_t sprite, int32_t frame, float x, float y, float xScale, float yScale, float angle,
                 uint32_t colour, float alpha) = nullptr;
};

void Particle_SetSpriteLink(const ParticleSpriteLink& link);

// Every emitter slot in index order, oldest particles first or (with oldestFirst off) newest first.
// colour multiplies each particle's channels, alpha its alpha.
void ParticleSystem_Draw(int32_t s, uint32_t colour, float alpha);
// Particles first, first + step, ... before end. The pass over an emitter stops at a particle without
// life, a shape outside 0..13 and a sprite without frames; a particle whose type is gone is skipped. An
// additive type switches to additive blending (source alpha, one) until a normal type comes; the pass
// ends with normal blending. A particle's sprite may be a skeleton whose animation events run script
// code; that code may destroy or change the system, the emitter or the particle types: after such a draw
// they are found again, and the pass ends when the emitter (or its system) is gone or was made anew.
void Particle_DrawEmitter(int32_t s, int32_t e, int32_t first, int32_t end, int32_t step, uint32_t colour,
                          float alpha);
