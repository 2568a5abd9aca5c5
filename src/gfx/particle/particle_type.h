// Particle types: how a particle looks and behaves. Types live in one table indexed by type index; a
// new type takes the lowest empty slot (the table grows by one slot when there is none), and the index
// of a destroyed type is reused. Every operation ignores an index that names no live type. Main thread
// only.
#pragma once

#include <cstdint>

struct ParticleType {
    int32_t sprite;     // drawn instead of a shape; -1 none
    int32_t startFrame; // first frame when not random
    bool animate, stretch, randomFrame;
    int32_t shape; // built-in shape 0..13
    float sizeMin, sizeMax, sizeIncr, sizeWiggle;
    float xScale, yScale;
    int32_t lifeMin, lifeMax;
    int32_t deathType, deathNumber;
    int32_t stepType, stepNumber;
    float speedMin, speedMax, speedIncr, speedWiggle;
    float dirMin, dirMax, dirIncr, dirWiggle;
    float gravity, gravityDir;
    float angMin, angMax, angIncr, angWiggle;
    bool angRelative;
    // 0 one colour, 1 two, 2 three, 3 RGB ranges, 4 HSV ranges, 5 mix. In modes 3 and 4 colour1..6 hold
    // the minimum and maximum of each channel in turn.
    int32_t colourMode;
    uint32_t colour1, colour2, colour3, colour4, colour5, colour6;
    float alpha1, alpha2, alpha3;
    bool additive;
};

// A zero-filled record, cleared; its index.
int32_t ParticleType_Create();
void ParticleType_Destroy(int32_t t);
bool ParticleType_Exists(int32_t t);
// The record of a live type, else null.
ParticleType* ParticleType_Get(int32_t t);
// Every field to its default except colour4..colour6 and additive, which keep their values.
void ParticleType_Clear(int32_t t);
// Frees every type and empties the table; the legacy effect types count as not made any more.
void ParticleType_FreeAll();
// Live records, highest live index, table length.
void ParticleType_Count(int32_t* live, int32_t* highest, int32_t* length);

void ParticleType_SetShape(int32_t t, int32_t shape); // also drops the sprite
void ParticleType_SetSprite(int32_t t, int32_t sprite, bool animate, bool stretch, bool random);
void ParticleType_SetSize(int32_t t, float min, float max, float incr, float wiggle);
void ParticleType_SetScale(int32_t t, float x, float y);
void ParticleType_SetLife(int32_t t, int32_t min, int32_t max);
void ParticleType_SetStep(int32_t t, int32_t number, int32_t type);
void ParticleType_SetDeath(int32_t t, int32_t number, int32_t type);
void ParticleType_SetSpeed(int32_t t, float min, float max, float incr, float wiggle);
void ParticleType_SetDirection(int32_t t, float min, float max, float incr, float wiggle);
void ParticleType_SetOrientation(int32_t t, float min, float max, float incr, float wiggle, bool relative);
void ParticleType_SetGravity(int32_t t, float amount, float direction);
void ParticleType_SetColour1(int32_t t, uint32_t c);
void ParticleType_SetColour2(int32_t t, uint32_t c1, uint32_t c2);
void ParticleType_SetColour3(int32_t t, uint32_t c1, uint32_t c2, uint32_t c3);
void ParticleType_SetColourRGB(int32_t t, int32_t rMin, int32_t rMax, int32_t gMin, int32_t gMax, int32_t bMin,
                               int32_t bMax);
void ParticleType_SetColourHSV(int32_t t, int32_t hMin, int32_t hMax, int32_t sMin, int32_t sMax, int32_t vMin,
                               int32_t vMax);
void ParticleType_SetColourMix(int32_t t, uint32_t c1, uint32_t c2);
void ParticleType_SetAlpha1(int32_t t, float a);
// alpha2 becomes the mean of the two, alpha3 the second.
void ParticleType_SetAlpha2(int32_t t, float a1, float a2);
void ParticleType_SetAlpha3(int32_t t, float a1, float a2, float a3);
void ParticleType_SetBlend(int32_t t, bool additive);

// Called by ParticleType_FreeAll (the legacy effects install it to forget their types).
void ParticleType_SetFreeAllListener(void (*listener)());
