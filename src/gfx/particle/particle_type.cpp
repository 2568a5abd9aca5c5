/*
 * Keeps the descriptions of particle kinds in one table of owned pointers, where a position in the
 * table is the handle callers hold and an empty position waits for reuse. Creating and clearing
 * fill a record with defaults, and the setters then look it up through the same checked getter and
 * write into it. The setters store what they are given with no check of range or order. The colour
 * setters share six fields, so the mode written with them decides what the numbers mean.
 */
#include "gfx/particle/particle_type.h"

#include <cstring>
#include <vector>

namespace {

// Owns the records; null marks a free slot. Growing the table moves the pointers and not the
// records, so a ParticleType* stays good until its type is destroyed or all are freed.
std::vector<ParticleType*> s_types;
void (*s_freeAllListener)() = nullptr;

} // namespace

// Takes the first null slot: with types 0, 1 and 2 made and 1 destroyed, the next call returns 1
// and the one after it 3.
int32_t ParticleType_Create() {
    size_t slot = 0;
    while (slot < s_types.size() && s_types[slot] != nullptr)
        ++slot;
    if (slot == s_types.size()) s_types.push_back(nullptr);
    auto* type = new ParticleType;
    // ParticleType_Clear reads colour4..colour6 and additive to preserve them, so a new record
    // must be zeroed first or it would keep indeterminate values.
    std::memset(type, 0, sizeof(ParticleType));
    s_types[slot] = type;
    // Clear finds the record by index, so the slot has to be filled before this call.
    ParticleType_Clear(static_cast<int32_t>(slot));
    return static_cast<int32_t>(slot);
}

ParticleType* ParticleType_Get(int32_t t) {
    if (t < 0 || static_cast<size_t>(t) >= s_types.size()) return nullptr;
    return s_types[static_cast<size_t>(t)];
}

bool ParticleType_Exists(int32_t t) {
    return ParticleType_Get(t) != nullptr;
}

void ParticleType_Destroy(int32_t t) {
    ParticleType* type = ParticleType_Get(t);
    if (type == nullptr) return;
    delete type;
    // The slot is emptied, not erased, because erasing would shift the index of every later type.
    s_types[static_cast<size_t>(t)] = nullptr;
}

void ParticleType_Clear(int32_t t) {
    ParticleType* p = ParticleType_Get(t);
    if (p == nullptr) return;
    // Saved here because the memset below wipes the whole record; fields not assigned after it
    // have 0 or false as their default.
    const uint32_t c4 = p->colour4, c5 = p->colour5, c6 = p->colour6;
    const bool additive = p->additive;
    std::memset(p, 0, sizeof(ParticleType));
    p->sprite = -1;
    p->animate = true;
    p->sizeMin = p->sizeMax = 1;
    p->xScale = p->yScale = 1;
    p->lifeMin = p->lifeMax = 100;
    p->gravityDir = 270;
    p->colour1 = p->colour2 = p->colour3 = 0xFFFFFF;
    p->colour4 = c4;
    p->colour5 = c5;
    p->colour6 = c6;
    p->alpha1 = p->alpha2 = p->alpha3 = 1;
    p->additive = additive;
}

void ParticleType_FreeAll() {
    for (ParticleType* type : s_types)
        delete type;
    s_types.clear();
    // clear() alone keeps the vector's capacity.
    s_types.shrink_to_fit();
    // Runs last, so the listener finds an empty table, and a type it made would get index 0.
    if (s_freeAllListener != nullptr) s_freeAllListener();
}

void ParticleType_SetFreeAllListener(void (*listener)()) {
    s_freeAllListener = listener;
}

// Slots live, free, live, free give 2, 2 and 4; an empty table gives 0, -1 and 0. A null pointer
// skips that result.
void ParticleType_Count(int32_t* live, int32_t* highest, int32_t* length) {
    int32_t count = 0, top = -1;
    for (size_t i = 0; i < s_types.size(); ++i)
        if (s_types[i] != nullptr) {
            ++count;
            top = static_cast<int32_t>(i);
        }
    if (live != nullptr) *live = count;
    if (highest != nullptr) *highest = top;
    if (length != nullptr) *length = static_cast<int32_t>(s_types.size());
}

// Declares p and leaves the calling function when t names no type. It expands to two statements
// and a bare return, so it belongs at the top of a void function that has a parameter t.
#define WITH_TYPE                                                                                            \
    ParticleType* p = ParticleType_Get(t);                                                                   \
    if (p == nullptr) return

void ParticleType_SetShape(int32_t t, int32_t shape) {
    WITH_TYPE;
    p->shape = shape;
    p->sprite = -1;
}

// The shape and startFrame keep their values.
void ParticleType_SetSprite(int32_t t, int32_t sprite, bool animate, bool stretch, bool random) {
    WITH_TYPE;
    p->sprite = sprite;
    p->animate = animate;
    p->stretch = stretch;
    p->randomFrame = random;
}

void ParticleType_SetSize(int32_t t, float min, float max, float incr, float wiggle) {
    WITH_TYPE;
    p->sizeMin = min;
    p->sizeMax = max;
    p->sizeIncr = incr;
    p->sizeWiggle = wiggle;
}

void ParticleType_SetScale(int32_t t, float x, float y) {
    WITH_TYPE;
    p->xScale = x;
    p->yScale = y;
}

void ParticleType_SetLife(int32_t t, int32_t min, int32_t max) {
    WITH_TYPE;
    p->lifeMin = min;
    p->lifeMax = max;
}

void ParticleType_SetStep(int32_t t, int32_t number, int32_t type) {
    WITH_TYPE;
    p->stepNumber = number;
    p->stepType = type;
}

void ParticleType_SetDeath(int32_t t, int32_t number, int32_t type) {
    WITH_TYPE;
    p->deathNumber = number;
    p->deathType = type;
}

void ParticleType_SetSpeed(int32_t t, float min, float max, float incr, float wiggle) {
    WITH_TYPE;
    p->speedMin = min;
    p->speedMax = max;
    p->speedIncr = incr;
    p->speedWiggle = wiggle;
}

void ParticleType_SetDirection(int32_t t, float min, float max, float incr, float wiggle) {
    WITH_TYPE;
    p->dirMin = min;
    p->dirMax = max;
    p->dirIncr = incr;
    p->dirWiggle = wiggle;
}

void ParticleType_SetOrientation(int32_t t, float min, float max, float incr, float wiggle, bool relative) {
    WITH_TYPE;
    p->angMin = min;
    p->angMax = max;
    p->angIncr = incr;
    p->angWiggle = wiggle;
    p->angRelative = relative;
}

void ParticleType_SetGravity(int32_t t, float amount, float direction) {
    WITH_TYPE;
    p->gravity = amount;
    p->gravityDir = direction;
}

void ParticleType_SetColour1(int32_t t, uint32_t c) {
    WITH_TYPE;
    p->colourMode = 0;
    p->colour1 = c;
}

void ParticleType_SetColour2(int32_t t, uint32_t c1, uint32_t c2) {
    WITH_TYPE;
    p->colourMode = 1;
    p->colour1 = c1;
    p->colour2 = c2;
}

void ParticleType_SetColour3(int32_t t, uint32_t c1, uint32_t c2, uint32_t c3) {
    WITH_TYPE;
    p->colourMode = 2;
    p->colour1 = c1;
    p->colour2 = c2;
    p->colour3 = c3;
}

namespace {

// The casts keep negative values modulo 2^32. For RGB, colour1 and colour2 get rMin and rMax,
// colour3 and colour4 green, colour5 and colour6 blue.
void SetRanges(ParticleType* p, int32_t mode, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f) {
    p->colourMode = mode;
    p->colour1 = static_cast<uint32_t>(a);
    p->colour2 = static_cast<uint32_t>(b);
    p->colour3 = static_cast<uint32_t>(c);
    p->colour4 = static_cast<uint32_t>(d);
    p->colour5 = static_cast<uint32_t>(e);
    p->colour6 = static_cast<uint32_t>(f);
}

} // namespace

void ParticleType_SetColourRGB(int32_t t, int32_t rMin, int32_t rMax, int32_t gMin, int32_t gMax, int32_t bMin,
                               int32_t bMax) {
    WITH_TYPE;
    SetRanges(p, 3, rMin, rMax, gMin, gMax, bMin, bMax);
}

void ParticleType_SetColourHSV(int32_t t, int32_t hMin, int32_t hMax, int32_t sMin, int32_t sMax, int32_t vMin,
                               int32_t vMax) {
    WITH_TYPE;
    SetRanges(p, 4, hMin, hMax, sMin, sMax, vMin, vMax);
}

// Fills the same two fields as ParticleType_SetColour2; only the mode tells them apart.
void ParticleType_SetColourMix(int32_t t, uint32_t c1, uint32_t c2) {
    WITH_TYPE;
    p->colourMode = 5;
    p->colour1 = c1;
    p->colour2 = c2;
}

void ParticleType_SetAlpha1(int32_t t, float a) {
    WITH_TYPE;
    p->alpha1 = p->alpha2 = p->alpha3 = a;
}

// Alpha has no mode field, so three values are always stored: 1 and 0 give 1, 0.5, 0.
void ParticleType_SetAlpha2(int32_t t, float a1, float a2) {
    WITH_TYPE;
    p->alpha1 = a1;
    p->alpha2 = (a1 + a2) / 2;
    p->alpha3 = a2;
}

void ParticleType_SetAlpha3(int32_t t, float a1, float a2, float a3) {
    WITH_TYPE;
    p->alpha1 = a1;
    p->alpha2 = a2;
    p->alpha3 = a3;
}

void ParticleType_SetBlend(int32_t t, bool additive) {
    WITH_TYPE;
    p->additive = additive;
}
