// Ready-made particle effects: twelve kinds in three sizes, drawn by two persistent systems (one behind
// the scene, one in front) with 35 particle types that each call reconfigures before making its
// particles. The effects are tuned for 30 steps a second: speeds, increments and gravity scale with the
// speed factor and lives divide by it. Main thread only.
#pragma once

#include <cstdint>

// The room the effects fill and its step rate, installed by the rooms (tests install their own).
struct LegacyEffectLink {
    // The target step rate: the game clock's rate in newer-format games, else the room speed; 0 when
    // there is no room.
    double (*targetRate)() = nullptr;
    // The current room's size; false when there is no current room.
    bool (*roomSize)(int32_t* width, int32_t* height) = nullptr;
};
void Effect_SetLink(const LegacyEffectLink& link);
// The frame rate measured over the last second, which the runner's frame counts and installs; 0 without.
void Effect_SetMeasuredRate(double (*rate)());

// 30 / target when both rates exceed 30 and target / measured < 1.2, 30 / measured when both exceed 30
// otherwise, else 1.
double Effect_SpeedFactor();
// Makes the systems and types when missing, then the effect of that kind (0..11; others make nothing)
// in the below or above system. Size 0 small, 2 large, others medium.
void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, uint32_t colour);
// Makes the two systems when they do not exist, and the 35 types when they were not made.
void Effect_Init();
// Removes the particles of both systems.
void Effect_ClearAll();
// The two systems (-1 before the first effect).
int32_t Effect_BelowSystem();
int32_t Effect_AboveSystem();
// The type index that kind uses for that size (0..2); for kind 0 the first (second = false) or second
// type. -1 before the types exist.
int32_t Effect_TypeOf(int32_t kind, int32_t size, bool second);
