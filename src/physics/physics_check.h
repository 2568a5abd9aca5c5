// The library's assertion hook and the checks made in its place. The Box2D build at hand aborts the
// process on a failed assertion, so every precondition a script can reach (a locked world, polygon and
// chain points, limit order, non-negative values) is tested here first and reported the way the
// library's hook reports one: a run-time error holding the assertion's expression and one blank.
// Main thread only.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

// The hook: nothing when the condition holds; else a run-time error whose text is the expression
// (wide text) converted, followed by " ".
using PhysicsAssertHandler = void (*)(bool condition, const wchar_t* expression);
void Physics_AssertHandler(bool condition, const wchar_t* expression);
// Installs Physics_AssertHandler as the hook (start-up, before the game data is loaded).
void Physics_SetAssertHandler();

// Reports the expression through the installed hook when the condition fails; answers the condition,
// so the caller skips the library call that would have asserted (errors may be muted).
bool Physics_Check(bool condition, const wchar_t* expression);

// A polygon the library makes from points (at most 8): at least 3 of them, and once it has welded points
// closer than half the linear slop, a hull whose area is above b2_epsilon. Reports the failed condition.
bool Physics_CheckPolygonPoints(const b2Vec2* points, int32_t count);
// A polygon that takes mass (a fixture of density above 0 on a dynamic body): its area, summed as the
// library sums it, above b2_epsilon. A box of no or negative extent fails it.
bool Physics_CheckPolygonMass(const b2PolygonShape& polygon);
