/*
 * Creates, ages, moves and recolours particles, which are held in emitters, which are held in
 * systems found by index in s_systems. ParticleSystem_Update takes each emitter through LifeStep,
 * which ages records and makes children, then Advance, which drops dead records and moves the
 * rest, then its stream burst. New records pass through CreateAt, which checks the emitter's cap,
 * grows its two parallel arrays and fills each record with Particle_Create. Growing replaces those
 * arrays, so a Particle pointer must not be held across a call that makes particles.
 */
#include "gfx/particle/particle_system.h"

#include "base/console/console.h"
#include "base/memory/memory_manager_ptr.h"
#include "base/numbers/math_util.h"
#include "base/numbers/random.h"
#include "gfx/draw/colour_hsv.h"
#include "gfx/draw/primitives.h"
#include "gfx/particle/particle_type.h"
#include "runtime/values/code_error.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// Indexed by system number. A freed system leaves a null slot, so the numbers of the others stay
// valid and every walk over the table must skip nulls.
std::vector<ParticleSystem*> s_systems;
int32_t s_emitterCount = 0; // emitters that exist, over every system
uint32_t s_serial = 0;      // the last serial given to a system or an emitter

// Children made by the running life step, against kParticleChildCap.
int32_t s_childrenThisStep = 0;
bool s_childCapReported = false;

// Room for at least `needed` records, growing by half (at least 100, and no further than an emitter
// holds) so that particles made one at a time do not copy the array each time. False, with the records
// as they were, when the memory manager cannot give the blocks (it has reported the failure).
bool GrowParticles(ParticleEmitter* em, int64_t needed) {
    if (needed <= em->capacity) return true;
    // Worked in 64 bits so the sums cannot overflow. From an empty emitter a request for 1 gives
    // 100 records; from 100, a request for 101 gives max(101, 150, 200) = 200, as long as the
    // emitter cap allows it.
    const int64_t capacity = std::min<int64_t>(
        std::max<int64_t>(needed, kParticleEmitterCap),
        std::max({needed, int64_t{em->capacity} + em->capacity / 2, int64_t{em->capacity} + 100}));
    MemoryManagerPtr<Particle> grown(static_cast<Particle*>(
        MemoryManager_Alloc(sizeof(Particle) * static_cast<size_t>(capacity), __FILE__, __LINE__, true)));
    if (grown == nullptr) return false;
    // The second block is obtained before the emitter is touched: particles and headings share one
    // capacity and one index, so they must grow together or not at all.
    MemoryManagerPtr<ParticleHeading> headings(static_cast<ParticleHeading*>(
        MemoryManager_Alloc(sizeof(ParticleHeading) * static_cast<size_t>(capacity), __FILE__, __LINE__, true)));
    if (headings == nullptr) return false;
    if (em->count > 0) {
        std::memcpy(grown.get(), em->particles, sizeof(Particle) * static_cast<size_t>(em->count));
        std::memcpy(headings.get(), em->headings, sizeof(ParticleHeading) * static_cast<size_t>(em->count));
    }
    // The old arrays go here, so pointers into them that a caller still holds are dead from this
    // point on.
    MemoryManager_Free(em->particles);
    MemoryManager_Free(em->headings);
    em->particles = grown.release();
    em->headings = headings.release();
    em->capacity = static_cast<int32_t>(capacity);
    return true;
}

void FreeParticles(ParticleEmitter* em) {
    MemoryManager_Free(em->particles);
    MemoryManager_Free(em->headings);
    em->particles = nullptr;
    em->headings = nullptr;
    em->capacity = 0;
    em->count = 0;
}

void FreeEmitter(ParticleEmitter* em) {
    if (em == nullptr) return;
    // ParticleEmitter_Destroy has already taken a destroyed emitter off the count, so only one
    // that still exists is subtracted here.
    if (em->exists) --s_emitterCount;
    FreeParticles(em);
    delete em;
}

void FreeEmitters(ParticleSystem* ps) {
    // emitterCount counts slots, not emitters that exist: destroyed ones keep their slot and are
    // freed here too.
    for (int32_t e = 0; e < ps->emitterCount; ++e)
        FreeEmitter(ps->emitters[e]);
    delete[] ps->emitters;
    ps->emitters = nullptr;
    ps->emitterCount = 0;
}

// Resets region and stream only. The particles, the serial and the exists flag are left as they
// are, so ParticleEmitter_Clear does not remove living particles.
void ResetEmitter(ParticleEmitter* em) {
    em->number = 0;
    em->type = 0;
    em->xMin = em->xMax = em->yMin = em->yMax = 0;
    em->shape = 0;
    em->distribution = 0;
    em->mode = -1;
}

// Whether emitter em of system s may take n more particles; a count that would take it past
// kParticleEmitterCap is refused whole, with a console line, before anything is allocated.
bool EmitterRoom(int32_t s, const ParticleEmitter* em, int32_t n) {
    // The test subtracts instead of adding, since count + n could overflow for a large n.
    if (n <= kParticleEmitterCap - em->count) return true;
    DebugConsole().Output("Particle system %d: an emitter holds at most %d particles; %d more are not made\n", s,
                          kParticleEmitterCap, n);
    return false;
}

void CreateAt(int32_t s, ParticleEmitter* em, float x, float y, int32_t type, int32_t n, const uint32_t* colour) {
    if (n <= 0 || !EmitterRoom(s, em, n)) return;
    if (!GrowParticles(em, int64_t{em->count} + n)) return;
    for (int32_t i = 0; i < n; ++i) {
        // The slot may still hold the heading of a particle that was compacted away. Marking it
        // unknown makes the first MotionStep compute the sine and cosine afresh.
        em->headings[em->count].known = false;
        Particle* p = &em->particles[em->count++];
        std::memset(p, 0, sizeof(Particle));
        Particle_Create(p, x, y, type);
        // Set after Particle_Create, which picks a colour from the type. With colour modes 1 and 2
        // the override lasts only until the first visual step, which blends the type's colours
        // again; the other modes keep it.
        if (colour != nullptr) p->colour = *colour;
    }
}

// The last type looked up, for passes over particles that are mostly of one type (types are not made or
// destroyed during a pass).
struct TypeCache {
    int32_t index = -1;
    const ParticleType* type = nullptr;

    // Index -1 matches the initial state, so asking for it answers null without a lookup. The
    // pointer is only good for one pass; keep no cache beyond it.
    const ParticleType* Get(int32_t t) {
        if (t != index) {
            index = t;
            type = ParticleType_Get(t);
        }
        return type;
    }
};

// A triangle wave over w from 0 to 4: 0 gives -1, 1 gives 0, 2 gives 1, 3 gives 0, and towards 4
// it falls back to -1. With a quarter of 6, phase 18 is w = 3 and so 0.
constexpr float Fold(double w) {
    return static_cast<float>((w > 2 ? 4 - w : w) - 1);
}

// Fold(k / quarter) for each phase k of a wiggle's cycle, looked up: the fold's test goes either way from
// one particle to the next, which a branch predicts badly.
template <int Cycle>
constexpr std::array<float, Cycle> FoldTable(double quarter) {
    std::array<float, Cycle> table{};
    for (int k = 0; k < Cycle; ++k)
        table[static_cast<size_t>(k)] = Fold(k / quarter);
    return table;
}

constexpr auto kDirectionFolds = FoldTable<24>(6.0);
constexpr auto kSpeedFolds = FoldTable<20>(5.0);

// The wiggle of a phase (Particle_Phase) as the table has it.
template <size_t Cycle> float Wiggle(const std::array<float, Cycle>& folds, int32_t phase) {
    // The lookup is unchecked, so the phase must lie in 0 to Cycle - 1. The cycle passed to
    // Particle_Phase has to match the table's length.
    return folds[static_cast<size_t>(phase)];
}

// Whether the life step may make n more children; past the cap it says so once.
bool ChildAllowance(int32_t s, int32_t n) {
    // A refused request adds nothing to the counter, so a smaller one may still pass later: with
    // 10 left, 20 is refused and a following 10 is granted.
    if (n <= kParticleChildCap - s_childrenThisStep) {
        s_childrenThisStep += n;
        return true;
    }
    if (!s_childCapReported) {
        DebugConsole().Output("Particle system %d made more than %d particles in one step; the rest are dropped\n",
                              s, kParticleChildCap);
        s_childCapReported = true;
    }
    return false;
}

// Living records (and their headings) copied forward over the dead ones, order kept, each kept one then
// passed to keep(particle, heading).
template <typename Keep> void Compact(ParticleEmitter* em, Keep&& keep) {
    int32_t kept = 0;
    for (int32_t i = 0; i < em->count; ++i) {
        if (!em->particles[i].alive) continue;
        if (kept != i) {
            // The heading moves along with its particle; otherwise a record would be paired with
            // another particle's cached sine and cosine.
            em->particles[kept] = em->particles[i];
            em->headings[kept] = em->headings[i];
        }
        keep(&em->particles[kept], &em->headings[kept]);
        ++kept;
    }
    em->count = kept;
}

// Ages every particle, marking those at the end of their life and making their death and step children
// (into emitter 0, which may be this one: its new particles take their own life step in this pass). The
// dead records stay until the next pass (Advance); if a step child raises an error they are dropped here.
void LifeStep(int32_t s, ParticleEmitter* em) {
    TypeCache types;
    try {
        // The count is read again on each turn because children made here may be appended to this
        // same emitter. Two types that spawn each other would keep extending the loop; the child
        // cap and the emitter cap are what end it.
        for (int32_t i = 0; i < em->count; ++i) {
            Particle* p = &em->particles[i];
            p->age += 1;
            // Copied out because making death children can replace the array p points into.
            const float x = p->x, y = p->y;
            if (p->age >= p->life) {
                p->alive = false;
                if (const ParticleType* type = types.Get(p->type)) {
                    int32_t n = type->deathNumber;
                    // A negative number is a chance of one child: -4 scales the draw to 0..4, and
                    // only a value below 1 truncates to 0, so about one time in four. The
                    // conversion to double comes before the negation, which would overflow for the
                    // smallest integer.
                    if (n < 0) n = static_cast<int64_t>(Random_Real(1.0) * -static_cast<double>(n)) == 0 ? 1 : 0;
                    if (n > 0 && ChildAllowance(s, n)) ParticleSystem_CreateParticles(s, x, y, type->deathType, n);
                }
            }
            // Fetched again, since the death children above may have moved the array.
            p = &em->particles[i];
            const ParticleType* type = types.Get(p->type);
            // A particle that died in this pass makes its death children but no step children.
            if (!p->alive || type == nullptr) continue;
            int32_t n = type->stepNumber;
            if (n < 0) n = static_cast<int64_t>(Random_Real(1.0) * -static_cast<double>(n)) == 0 ? 1 : 0;
            if (n <= 0) continue;
            if (type->stepType == p->type) {
                // With errors muted the raise returns: the children are still not made.
                Code_RaiseErrorText("Error: a particle cannot spawn another of the same type");
                continue;
            }
            if (ChildAllowance(s, n)) ParticleSystem_CreateParticles(s, x, y, type->stepType, n);
        }
    } catch (...) {
        // Without this, the error would skip Advance, and the next update would find the dead
        // records still past their life and make their death children a second time.
        Compact(em, [](Particle*, ParticleHeading*) {});
        throw;
    }
}

void ComputeColour(Particle* p, const ParticleType& type);

void MotionStep(Particle* p, ParticleHeading* heading, const ParticleType& type) {
    p->xPrev = p->x;
    p->yPrev = p->y;
    // The increments change the stored speed and direction for good, while the wiggles further
    // down only bend this step's movement and are not stored.
    p->speed += type.speedIncr;
    if (p->speed < 0) p->speed = 0;
    p->direction += type.dirIncr;
    p->angle += type.angIncr;
    // Adds gravity to the velocity as a vector and turns the sum back into direction and speed.
    // Direction 0 at speed 3 with gravity 4 towards 270 gives vx = 3 and vy = 4, so the angle is
    // about 53.13, the direction 306.87 and the speed 5.
    if (type.gravity != 0) {
        const double d = p->direction * kDegToRad, g = type.gravityDir * kDegToRad;
        const double vx = std::cos(d) * p->speed + std::cos(g) * type.gravity;
        // Directions turn counter-clockwise while y grows downwards, hence the minus signs here
        // and in the final y step.
        const double vy = -std::sin(d) * p->speed - std::sin(g) * type.gravity;
        double direction = p->direction;
        if (vx != 0) {
            const double a = std::atan2(vy, vx) / kDegToRad;
            // atan2 answers -180 to 180 with y downwards, so the sign is flipped: -90 becomes 90
            // and 90 becomes 270. When both components are zero the particle keeps its earlier
            // direction.
            direction = a <= 0 ? -a : 360 - a;
        } else if (vy > 0) {
            direction = 270;
        } else if (vy < 0) {
            direction = 90;
        }
        // Brings the direction into 0 to 360 whatever its size: 725 becomes 5, and -90 becomes
        // 270.
        direction -= std::trunc(std::floor(direction / 360)) * 360;
        p->direction = static_cast<float>(direction);
        p->speed = static_cast<float>(std::sqrt(vx * vx + vy * vy));
    }
    const float w1 = Wiggle(kDirectionFolds, Particle_Phase(*p, 3, 24));
    const float w2 = Wiggle(kSpeedFolds, Particle_Phase(*p, 4, 20));
    const float direction = p->direction + w1 * type.dirWiggle;
    // Sine and cosine are recomputed only when the wiggled direction differs from the last one
    // used, so a particle flying straight reuses them. Comparing bits rather than values also lets
    // a NaN match itself.
    if (!heading->known || std::bit_cast<uint32_t>(direction) != std::bit_cast<uint32_t>(heading->direction)) {
        const double moveDir = direction * kDegToRad;
        *heading = {true, direction, std::cos(moveDir), std::sin(moveDir)};
    }
    const double moveSpeed = p->speed + w2 * type.speedWiggle;
    p->x = static_cast<float>(p->x + heading->cosine * moveSpeed);
    p->y = static_cast<float>(p->y - heading->sine * moveSpeed);
}

void VisualStep(Particle* p, const ParticleType& type) {
    p->size += type.sizeIncr;
    if (p->size < 0) p->size = 0;
    ComputeColour(p, type);
    // Runs from 0 at birth through 1 at half life to 2 at the end. With a life of 40, age 10 gives
    // 0.5, halfway from alpha1 to alpha2, and age 30 gives 1.5, halfway from alpha2 to alpha3.
    const float t = p->life <= 0 ? 1.0f : 2.0f * static_cast<float>(p->age) / static_cast<float>(p->life);
    p->alpha = t < 1 ? (1 - t) * type.alpha1 + t * type.alpha2 : (t - 1) * type.alpha3 + (2 - t) * type.alpha2;
}

// After the life step: the living records copied forward over the dead ones (order kept), each then
// taking its motion step and its visual step, in one pass.
void Advance(ParticleEmitter* em) {
    TypeCache types;
    Compact(em, [&types](Particle* p, ParticleHeading* heading) {
        const ParticleType* type = types.Get(p->type);
        // A particle whose type is gone stays in the array but neither moves nor changes its look.
        if (type == nullptr) return;
        MotionStep(p, heading, *type);
        VisualStep(p, *type);
    });
}

} // namespace

// Distributions 1 and 2 draw x in -3 to 3 and keep it with a chance of exp(-x²/2), which gathers
// values around 0. Distribution 1 shifts x by 3, so the peak falls mid-range; distribution 2 wraps
// negative x by 6, so values gather at both ends. For 10 to 20, x = -0.6 gives 14 with
// distribution 1 and 19 with distribution 2. Other values draw evenly.
float Particle_RandomInRange(float min, float max, int32_t distribution) {
    const float range = max - min;
    // An empty or reversed range answers min and uses up no random number.
    if (range <= 0) return min;
    if (distribution != 1 && distribution != 2) return static_cast<float>(Random_Real(1.0) * range + min);
    float x;
    for (;;) {
        x = static_cast<float>((Random_Real(1.0) - 0.5) * 6.0);
        const double p = std::exp(-(x * x) * 0.5);
        const double r = Random_Real(1.0);
        if (p > r) break;
    }
    if (distribution == 1)
        x += 3.0f;
    else if (x < 0)
        x += 6.0f;
    return x * (1.0f / 6.0f) * range + min;
}

void Particle_ComputeColour(Particle* p) {
    if (const ParticleType* type = ParticleType_Get(p->type)) ComputeColour(p, *type);
}

namespace {

void ComputeColour(Particle* p, const ParticleType& type) {
    // After birth only modes 1 and 2 change the colour. The others return with the one picked at
    // age 0; without this return, the random modes would draw a new colour on every step.
    if (p->age > 0 && p->life > 0) {
        const float age = static_cast<float>(p->age), life = static_cast<float>(p->life);
        if (type.colourMode == 1) {
            p->colour = Colour_Merge(type.colour1, type.colour2, std::min(1.0f, age / life));
        } else if (type.colourMode == 2) {
            // With a life of 40, age 10 gives t = 0.5, halfway from colour1 to colour2, and age 30
            // gives t = 1.5, halfway from colour2 to colour3.
            const float t = std::min(2.0f, 2 * age / life);
            p->colour = t < 1 ? Colour_Merge(type.colour1, type.colour2, t)
                              : Colour_Merge(type.colour2, type.colour3, t - 1);
        }
        return;
    }
    // Bounds near the integers' end draw floats at 2^31, which are held at the end.
    auto draw = [](uint32_t min, uint32_t max) {
        return Math_DoubleToInt32(Particle_RandomInRange(static_cast<float>(static_cast<int32_t>(min)),
                                                         static_cast<float>(static_cast<int32_t>(max)), 0));
    };
    switch (type.colourMode) {
    case 3: {
        // In modes 3 and 4 the colour fields serve as number pairs, a minimum and a maximum for
        // each component, not as colours.
        const int32_t r = draw(type.colour1, type.colour2);
        const int32_t g = draw(type.colour3, type.colour4);
        const int32_t b = draw(type.colour5, type.colour6);
        // Red takes the lowest byte: components 255, 128 and 0 give 0x0080FF.
        p->colour = static_cast<uint32_t>(r | g << 8 | b << 16);
        break;
    }
    case 4: {
        const int32_t h = std::clamp(draw(type.colour1, type.colour2), 0, 255);
        const int32_t s = std::clamp(draw(type.colour3, type.colour4), 0, 255);
        const int32_t v = std::clamp(draw(type.colour5, type.colour6), 0, 255);
        p->colour = ColourHSV(static_cast<float>(h), static_cast<float>(s), static_cast<float>(v)).ToColour();
        break;
    }
    case 5:
        p->colour = Colour_Merge(type.colour1, type.colour2, static_cast<float>(Random_Real(1.0)));
        break;
    default:
        p->colour = type.colour1;
        break;
    }
}

} // namespace

void Particle_Create(Particle* p, float x, float y, int32_t t) {
    const ParticleType* type = ParticleType_Get(t);
    // The record is left untouched for an unknown type. CreateAt has zeroed it by then, so it
    // counts as not alive and the next compaction drops it.
    if (type == nullptr) return;
    p->alive = true;
    p->type = t;
    p->x = p->xPrev = x;
    p->y = p->yPrev = y;
    p->speed = Particle_RandomInRange(type->speedMin, type->speedMax, 0);
    p->direction = Particle_RandomInRange(type->dirMin, type->dirMax, 0);
    p->angle = Particle_RandomInRange(type->angMin, type->angMax, 0);
    p->life = Math_DoubleToInt32(
        Particle_RandomInRange(static_cast<float>(type->lifeMin), static_cast<float>(type->lifeMax), 0));
    p->age = 0;
    // Needs type and age set first: the type selects the colour mode, and age 0 selects the choice
    // of a birth colour.
    Particle_ComputeColour(p);
    p->alpha = type->alpha1;
    p->size = Particle_RandomInRange(type->sizeMin, type->sizeMax, 0);
    p->frame = type->randomFrame ? static_cast<int32_t>(Random_IRandom(10000)) : type->startFrame;
    p->seed = static_cast<int32_t>(Random_IRandom(100000));
}

// --- systems ---

ParticleSystem* ParticleSystem_Get(int32_t s) {
    if (s < 0 || static_cast<size_t>(s) >= s_systems.size()) return nullptr;
    return s_systems[static_cast<size_t>(s)];
}

bool ParticleSystem_Exists(int32_t s) {
    return ParticleSystem_Get(s) != nullptr;
}

// Takes the lowest free slot, so the index of a freed system is given out again. The serial is
// what tells the new system from the earlier one.
int32_t ParticleSystem_NewRecord() {
    size_t slot = 0;
    while (slot < s_systems.size() && s_systems[slot] != nullptr)
        ++slot;
    // The slot is added as null before the record is made, so a failed allocation leaves only an
    // empty slot.
    if (slot == s_systems.size()) s_systems.push_back(nullptr);
    s_systems[slot] = new ParticleSystem();
    s_systems[slot]->serial = ++s_serial;
    return static_cast<int32_t>(slot);
}

void ParticleSystem_FreeRecord(int32_t s) {
    ParticleSystem* ps = ParticleSystem_Get(s);
    if (ps == nullptr) return;
    FreeEmitters(ps);
    delete ps;
    s_systems[static_cast<size_t>(s)] = nullptr;
}

// Drops the pointers without freeing what they point to, so each system must have gone through
// ParticleSystem_FreeRecord beforehand.
void ParticleSystem_ReleaseTable() {
    s_systems.clear();
    s_systems.shrink_to_fit();
}

int32_t ParticleSystem_TableLength() {
    return static_cast<int32_t>(s_systems.size());
}

void ParticleSystem_Count(int32_t* live, int32_t* highest, int32_t* length) {
    int32_t count = 0, top = -1;
    for (size_t i = 0; i < s_systems.size(); ++i)
        if (s_systems[i] != nullptr) {
            ++count;
            top = static_cast<int32_t>(i);
        }
    if (live != nullptr) *live = count;
    if (highest != nullptr) *highest = top;
    if (length != nullptr) *length = static_cast<int32_t>(s_systems.size());
}

// The record itself survives with its index and serial, but its emitters are freed, so emitter
// indices obtained earlier no longer name anything.
void ParticleSystem_Reset(int32_t s) {
    ParticleSystem* ps = ParticleSystem_Get(s);
    if (ps == nullptr) return;
    FreeEmitters(ps);
    ps->oldestFirst = 1;
    ps->depth = 0;
    ps->x = ps->y = 0;
    ps->autoUpdate = ps->autoDraw = true;
}

void ParticleSystem_SetPosition(int32_t s, float x, float y) {
    if (ParticleSystem* ps = ParticleSystem_Get(s)) {
        ps->x = x;
        ps->y = y;
    }
}

void ParticleSystem_SetDrawOrder(int32_t s, bool oldestFirst) {
    if (ParticleSystem* ps = ParticleSystem_Get(s)) ps->oldestFirst = oldestFirst ? 1 : 0;
}

void ParticleSystem_SetAutoUpdate(int32_t s, bool on) {
    if (ParticleSystem* ps = ParticleSystem_Get(s)) ps->autoUpdate = on;
}

void ParticleSystem_SetAutoDraw(int32_t s, bool on) {
    if (ParticleSystem* ps = ParticleSystem_Get(s)) ps->autoDraw = on;
}

void ParticleSystem_Update(int32_t s) {
    ParticleSystem* ps = ParticleSystem_Get(s);
    if (ps == nullptr) return;
    // Reset for each system's update, so one system's children do not eat into the allowance of
    // the next.
    s_childrenThisStep = 0;
    s_childCapReported = false;
    for (int32_t e = 0; e < ps->emitterCount; ++e) {
        // The pointer stays good through LifeStep: children go into emitter 0, and a new emitter
        // is made for them only when the system has none, which cannot be the case inside this
        // loop.
        ParticleEmitter* em = ps->emitters[e];
        LifeStep(s, em);
        Advance(em);
        // Comes after Advance, so streamed particles first age and move in the next update.
        // Destroyed emitters stream nothing, yet the two calls above still run their remaining
        // particles to the end of life. A negative number passes too and is handled as a chance in
        // ParticleEmitter_Burst.
        if (em->exists && em->mode != 1 && em->number != 0) ParticleEmitter_Burst(s, e, em->type, em->number);
    }
}

void ParticleSystem_UpdateAll() {
    for (size_t s = 0; s < s_systems.size(); ++s)
        if (s_systems[s] != nullptr && s_systems[s]->autoUpdate) ParticleSystem_Update(static_cast<int32_t>(s));
}

void ParticleSystem_ClearParticles(int32_t s) {
    ParticleSystem* ps = ParticleSystem_Get(s);
    if (ps == nullptr) return;
    for (int32_t e = 0; e < ps->emitterCount; ++e)
        FreeParticles(ps->emitters[e]);
}

int32_t ParticleSystem_CountParticles(int32_t s) {
    ParticleSystem* ps = ParticleSystem_Get(s);
    if (ps == nullptr) return 0;
    int32_t total = 0;
    for (int32_t e = 0; e < ps->emitterCount; ++e)
        total += ps->emitters[e]->count;
    return total;
}

namespace {

void CreateParticles(int32_t s, float x, float y, int32_t type, int32_t n, const uint32_t* colour) {
    ParticleSystem* ps = ParticleSystem_Get(s);
    if (ps == nullptr) {
        DebugConsole().Output("part_particles_create :: particle system does not exist!\n");
        return;
    }
    if (!ParticleType_Exists(type)) {
        DebugConsole().Output("part_particles_create :: particle type does not exist!\n");
        return;
    }
    // Particles made without naming an emitter go into emitter 0, which is created on first need.
    // It is used even when it has been marked destroyed, since its slot and arrays remain.
    if (ps->emitterCount == 0) ParticleEmitter_Create(s);
    CreateAt(s, ps->emitters[0], x, y, type, n, colour);
}

} // namespace

void ParticleSystem_CreateParticles(int32_t s, float x, float y, int32_t type, int32_t n) {
    CreateParticles(s, x, y, type, n, nullptr);
}

void ParticleSystem_CreateParticlesColour(int32_t s, float x, float y, int32_t type, uint32_t colour, int32_t n) {
    CreateParticles(s, x, y, type, n, &colour);
}

// --- emitters ---

ParticleEmitter* ParticleEmitter_Get(int32_t s, int32_t e) {
    ParticleSystem* ps = ParticleSystem_Get(s);
    if (ps == nullptr || e < 0 || e >= ps->emitterCount) return nullptr;
    return ps->emitters[e];
}

int32_t ParticleEmitter_Create(int32_t s) {
    ParticleSystem* ps = ParticleSystem_Get(s);
    if (ps == nullptr) return -1;
    int32_t e = 0;
    // A destroyed emitter's slot is reused before the array grows, so emitter indices repeat and
    // only the serial tells them apart.
    while (e < ps->emitterCount && ps->emitters[e]->exists)
        ++e;
    // The emitter, and the larger array when it needs one, are made before anything changes: a refusal
    // leaves the system's emitters as they were.
    auto em = std::make_unique<ParticleEmitter>();
    if (e == ps->emitterCount) {
        auto** grown = new ParticleEmitter*[static_cast<size_t>(e) + 1]();
        if (ps->emitters != nullptr) std::memcpy(grown, ps->emitters, sizeof(ParticleEmitter*) * static_cast<size_t>(e));
        delete[] ps->emitters;
        ps->emitters = grown;
        ps->emitterCount = e + 1;
    } else {
        // Frees the destroyed emitter in this slot together with any particles it still had in
        // flight. Its exists flag is already false, so the emitter count is not lowered again.
        FreeEmitter(ps->emitters[e]);
    }
    em->exists = true;
    em->serial = ++s_serial;
    ++s_emitterCount;
    ResetEmitter(em.get());
    ps->emitters[e] = em.release();
    return e;
}

void ParticleEmitter_Destroy(int32_t s, int32_t e) {
    ParticleEmitter* em = ParticleEmitter_Get(s, e);
    if (em == nullptr || !em->exists) return;
    // Only the flag changes. The particles live on until they age out or the slot is taken again,
    // and ParticleEmitter_Get still answers the emitter, so callers must test exists themselves.
    em->exists = false;
    --s_emitterCount;
}

void ParticleEmitter_DestroyAll(int32_t s) {
    if (ParticleSystem* ps = ParticleSystem_Get(s)) FreeEmitters(ps);
}

bool ParticleEmitter_Exists(int32_t s, int32_t e) {
    const ParticleEmitter* em = ParticleEmitter_Get(s, e);
    return em != nullptr && em->exists;
}

void ParticleEmitter_Clear(int32_t s, int32_t e) {
    ParticleEmitter* em = ParticleEmitter_Get(s, e);
    if (em != nullptr && em->exists) ResetEmitter(em);
}

void ParticleEmitter_SetRegion(int32_t s, int32_t e, float xMin, float xMax, float yMin, float yMax, int32_t shape,
                               int32_t distribution) {
    ParticleEmitter* em = ParticleEmitter_Get(s, e);
    if (em == nullptr || !em->exists) return;
    em->xMin = xMin;
    em->xMax = xMax;
    em->yMin = yMin;
    em->yMax = yMax;
    em->shape = shape;
    em->distribution = distribution;
}

void ParticleEmitter_SetStream(int32_t s, int32_t e, int32_t type, int32_t number) {
    if (!ParticleSystem_Exists(s)) {
        DebugConsole().Output("part_emitter_stream :: particle system does not exist!\n");
        return;
    }
    ParticleEmitter* em = ParticleEmitter_Get(s, e);
    if (em == nullptr) {
        DebugConsole().Output("part_emitter_stream :: specified emitter does not exist\n");
        return;
    }
    // Stored without checking the type or the sign of the number; ParticleSystem_Update reads both
    // on its next pass.
    em->type = type;
    em->number = number;
}

void ParticleEmitter_Burst(int32_t s, int32_t e, int32_t type, int32_t n) {
    ParticleEmitter* em = ParticleEmitter_Get(s, e);
    if (em == nullptr || !em->exists) return;
    if (n < 0) {
        // Any roll but 0 makes nothing, so a more negative n makes a particle less often. The
        // smallest integer has no positive counterpart, so the largest one stands in for it.
        if (Random_IRandom(n == INT32_MIN ? INT32_MAX : -n) != 0) return;
        n = 1;
    }
    // Room for the whole burst is settled before the first particle, so it is made entirely or not
    // at all, with at most one console line. The CreateAt calls below then find the space ready.
    if (!EmitterRoom(s, em, n) || !GrowParticles(em, int64_t{em->count} + n)) return;
    const int32_t distribution = em->distribution;
    for (int32_t i = 0; i < n; ++i) {
        float u, v;
        for (;;) {
            u = Particle_RandomInRange(0, 1, distribution);
            v = Particle_RandomInRange(0, 1, distribution);
            // Distribution 2 favours both ends of each axis, which would pile points up in the
            // corners. Redrawing one axis evenly spreads them along the edges instead.
            if (distribution == 2 && em->shape != 3) {
                if (Random_Real(1.0) < 0.5)
                    u = static_cast<float>(Random_Real(1.0));
                else
                    v = static_cast<float>(Random_Real(1.0));
            }
            // Points outside the shape are thrown away and drawn again. For u = v = 0.9 the
            // ellipse test gives 0.32, above 0.25, and the diamond test below gives 0.8, above
            // 0.5, so both shapes reject it.
            if (em->shape == 1 && (u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f) > 0.25f) continue;
            if (em->shape == 2 && std::fabs(u - 0.5f) + std::fabs(v - 0.5f) > 0.5f) continue;
            break;
        }
        const float x = em->xMin + (em->xMax - em->xMin) * u;
        // Shape 3 uses u for both axes, which puts every point on the line from (xMin, yMin) to
        // (xMax, yMax); v is drawn but has no effect there.
        const float y = em->yMin + (em->yMax - em->yMin) * (em->shape == 3 ? u : v);
        CreateAt(s, em, x, y, type, 1, nullptr);
    }
}

int32_t ParticleEmitter_LiveCount() {
    return s_emitterCount;
}
