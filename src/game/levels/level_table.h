// What the 22 level objects hold as data: the enemies each Create spawns (in spawn order, a point given
// either in room coordinates or as an offset from the level's own position), the objects each Step
// tests for the end of the level, and the hazard timers (alarm 0) of the timed levels.
#pragma once

#include <cstdint>
#include <span>

constexpr int32_t kLevelCount = 22;

// One coordinate of a spawn: a room position, or the level's own x (y) plus an offset.
struct LevelCoord {
    bool fromSelf;
    int32_t value;
};

struct LevelSpawn {
    int32_t level;
    int32_t object;
    LevelCoord x, y;
};

enum class LevelHazard : int32_t {
    None,       // the level arms alarm 0 but has no Alarm 0 event
    RocketPair, // obj_ROCKET_left at x 2220, then obj_ROCKET_right at x -300, each at zone y + choose(...)
    Laser,      // obj_LAZER at x 2500, y 540 + irandom_range(-500, 500)
};

struct LevelTimer {
    int32_t level;
    int32_t firstDelay; // what Create puts in alarm 0 (with D = 0); 0: Create arms nothing
    int32_t period;     // what each run of Alarm 0 puts back while D < limit
    int32_t limit;      // the hazards sent before the timer stops
    LevelHazard hazard;
    bool endsLevel; // at the limit the level destroys itself (else the timer only stops)
};

// The spawns of level n (1 .. 22) in the order its Create makes them; none for levels 4 and 6.
std::span<const LevelSpawn> Level_Spawns(int32_t level);
// The objects level n's Step tests, in order; empty for the levels without a Step event (4 and 6).
std::span<const int32_t> Level_EndTest(int32_t level);
// The timer of level n, or null for a level without one.
const LevelTimer* Level_Timer(int32_t level);
