// Particle systems and their emitters. A system holds emitters; an emitter owns its particles, oldest
// first, in one array of records (a record may move when particles are made). Systems live in one table indexed by system index (lowest empty slot first, growing by one);
// every operation ignores an index that names nothing and queries answer -1, 0 or false. The random
// draws follow a fixed order (documented at each operation) so that a seeded game replays its
// particles exactly. Main thread only.
#pragma once

#include <cstdint>

struct Particle {
    bool alive;
    int32_t type;
    int32_t age, life;
    float x, y; // relative to the system's position
    float xPrev, yPrev;
    float speed, direction, angle;
    uint32_t colour; // 0xBBGGRR
    float alpha, size;
    int32_t frame; // sprite frame at birth
    int32_t seed;  // 0..99,999, phases the wiggles
};

// The wiggle phase (age + multiple x seed) mod cycle, summed in 64 bits: age and seed are never negative,
// so the phase lies in 0..cycle-1 however old the particle is.
inline int32_t Particle_Phase(const Particle& p, int32_t multiple, int32_t cycle) {
    return static_cast<int32_t>((int64_t{p.age} + int64_t{multiple} * p.seed) % cycle);
}

// The sine and cosine of the direction a particle last moved in (degrees, wiggle included), kept beside
// its record: a particle that keeps its direction moves without computing them again.
struct ParticleHeading {
    bool known;
    float direction; // compared by its bits
    double cosine, sine;
};

struct ParticleEmitter {
    int32_t capacity = 0;        // records of particles; those beyond count are stale
    Particle* particles = nullptr;
    ParticleHeading* headings = nullptr; // one for each record
    int32_t count = 0;           // live particles, oldest first
    bool exists = false;
    int32_t mode = -1;           // -1 made at run time; 0 stream, 1 burst from asset data
    int32_t number = 0;          // streamed every step
    float xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    int32_t distribution = 0;    // 0 linear, 1 gaussian, 2 inverse gaussian
    int32_t shape = 0;           // 0 rectangle, 1 ellipse, 2 diamond, 3 line
    int32_t type = 0;
    uint32_t serial = 0;         // new for every emitter made: a slot reused or a system remade differs
};

struct ParticleSystem {
    int32_t emitterCount = 0;
    ParticleEmitter** emitters = nullptr;
    int32_t oldestFirst = 1;
    float depth = 0;
    float x = 0, y = 0;
    bool autoUpdate = true, autoDraw = true;
    int32_t elementId = -1;
    bool destroyAtRoomEnd = false;
    uint32_t serial = 0; // new for every record made: a slot reused differs
};

// Children one life step of a system may make; beyond it the rest are dropped with a console line (a
// death type that makes its own kind with a life of 1 would otherwise never end the step).
constexpr int32_t kParticleChildCap = 100000;
// Particles one emitter may hold: a count from a script or the game data file that would take an
// emitter past it makes none (with a console line), so that no count makes the step allocate or loop
// without bound.
constexpr int32_t kParticleEmitterCap = 1000000;

// min when max - min <= 0 (nothing drawn); else distribution 1 gaussian around the middle, 2 clustered at
// both ends (each from a rejection loop of two draws a try), any other uniform.
float Particle_RandomInRange(float min, float max, int32_t distribution);
// Fills a zero-filled record for type t at (x, y). Draws: speed, direction, angle, life, colour (mode 3
// r, g, b; mode 4 h, s, v; mode 5 one), size, frame (random frame only), seed. A type that does not
// exist leaves the record zero-filled.
void Particle_Create(Particle* p, float x, float y, int32_t t);
// The colour rule: blended by age in modes 1 and 2 after birth; at birth as Particle_Create draws it.
void Particle_ComputeColour(Particle* p);

ParticleSystem* ParticleSystem_Get(int32_t s);
bool ParticleSystem_Exists(int32_t s);
// A record in the lowest empty slot, cleared, without element; its index.
int32_t ParticleSystem_NewRecord();
// Frees particles, emitters and the record, empties the slot (layer work is the caller's).
void ParticleSystem_FreeRecord(int32_t s);
int32_t ParticleSystem_TableLength();
// Empties the table; every slot must be free.
void ParticleSystem_ReleaseTable();
// Live systems, highest live index, table length.
void ParticleSystem_Count(int32_t* live, int32_t* highest, int32_t* length);

// Frees all particles and emitters, resets draw order, depth, position and the automatic flags.
void ParticleSystem_Reset(int32_t s);
void ParticleSystem_SetPosition(int32_t s, float x, float y);
void ParticleSystem_SetDrawOrder(int32_t s, bool oldestFirst);
void ParticleSystem_SetAutoUpdate(int32_t s, bool on);
void ParticleSystem_SetAutoDraw(int32_t s, bool on);
// One step: for each emitter slot (destroyed ones included) the life step with death and step children
// (into emitter 0), the motion step, the visual step, then the stream.
void ParticleSystem_Update(int32_t s);
// Steps every system with autoUpdate, in index order.
void ParticleSystem_UpdateAll();
void ParticleSystem_ClearParticles(int32_t s);
int32_t ParticleSystem_CountParticles(int32_t s);
// n particles of type into emitter 0 (made when the system has none); the checks write
// "part_particles_create :: ..." lines to the debug console. Here and in ParticleEmitter_Burst, a count
// that would take the emitter past kParticleEmitterCap makes none (with a console line), nor does one
// whose records the memory manager cannot give (the manager reports the failure).
void ParticleSystem_CreateParticles(int32_t s, float x, float y, int32_t type, int32_t n);
void ParticleSystem_CreateParticlesColour(int32_t s, float x, float y, int32_t type, uint32_t colour, int32_t n);

// Reuses the first slot whose emitter does not exist (dropping its particles), else grows by one.
int32_t ParticleEmitter_Create(int32_t s);
ParticleEmitter* ParticleEmitter_Get(int32_t s, int32_t e); // slot in range, existing or not
// Only marks it as not existing: its particles live on until the slot is reused.
void ParticleEmitter_Destroy(int32_t s, int32_t e);
void ParticleEmitter_DestroyAll(int32_t s);
bool ParticleEmitter_Exists(int32_t s, int32_t e);
void ParticleEmitter_Clear(int32_t s, int32_t e);
void ParticleEmitter_SetRegion(int32_t s, int32_t e, float xMin, float xMax, float yMin, float yMax, int32_t shape,
                               int32_t distribution);
void ParticleEmitter_SetStream(int32_t s, int32_t e, int32_t type, int32_t number);
// n < 0 bursts one particle with chance 1/-n. Each particle draws u, v (inverse gaussian: then one of the
// two again, chosen by a draw); ellipse and diamond regions reject and draw again.
void ParticleEmitter_Burst(int32_t s, int32_t e, int32_t type, int32_t n);
// Emitters that exist over every system.
int32_t ParticleEmitter_LiveCount();
