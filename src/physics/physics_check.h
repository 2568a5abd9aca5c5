// The library's assertion hook and the checks made in its place. The Box2D build at hand aborts the
// process on a failed assertion, so every precondition a script or the game file can reach (a locked
// world, polygon and chain points, shapes, mass, joint bodies, limit order, non-negative values) is
// tested here first and reported the way the library's hook reports one: a run-time error holding the
// assertion's expression and one blank. Where a check runs the library's own steps, it runs them with
// the library's arithmetic, so it refuses exactly what the library would assert on. Main thread only.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

// The hook: nothing when the condition holds; else a run-time error whose text is the expression
// (wide text) converted, followed by " ".
using PhysicsAssertHandler = void (*)(bool condition, const wchar_t* expression);
void Physics_AssertHandler(bool condition, const wchar_t* expression);
// Installs Physics_AssertHandler as the hook (start-up, before the game data is loaded).
void Physics_SetAssertHandler();

// Reports the expression through the installed hook when the condition fails; answers the condition,
// so the caller skips the library call that would have asserted (errors may be muted).
bool Physics_Check(bool condition, const wchar_t* expression);

// The library's polygon from points (physics_polygon_check.cpp): 3 to 8 points; after welding points
// closer than half the linear slop, at least 3; a gift-wrapped hull of 3 to 8 points whose edges are
// longer than b2_epsilon; a centroid over an area above b2_epsilon. Reports the step that fails.
bool Physics_CheckPolygonPoints(const b2Vec2* points, int32_t count);

// The largest coordinate (and radius), in metres, a fixture's shape may have: past about 1e9 m the
// library's distance and time-of-impact sums overflow and it asserts during a step.
constexpr float kPhysicsMaxShapeCoordinate = 1.0e8f;
// A shape about to become a fixture: every coordinate and the radius finite and within
// kPhysicsMaxShapeCoordinate, and an edge whose ends differ long enough that its squared length is above 0.
bool Physics_CheckShape(const b2Shape& shape);

// A body's position, in metres, about to be given to the library (a new body's, or a live one moved):
// both coordinates finite and within kPhysicsMaxShapeCoordinate, the bound of its shapes, which it
// carries there. Reported as a shape's coordinates are.
bool Physics_CheckPosition(const b2Vec2& position);
// The values the library checks only in a body's definition, checked again when they are written to a
// live body (an angle and velocities finite, dampings finite and 0 or more): the setters take any float
// and the next step spreads a NaN or infinity through the body and all it touches.
bool Physics_CheckAngle(float radians);
bool Physics_CheckLinearVelocity(const b2Vec2& velocity);
bool Physics_CheckAngularVelocity(float radiansPerSecond);
bool Physics_CheckLinearDamping(float damping);
bool Physics_CheckAngularDamping(float damping);
// Values the library takes without a check of its own (forces, impulses, torques, points they act at,
// gravity, joint motor and spring values): finite, or reported with the expression given, as above.
bool Physics_CheckFinite(float value, const wchar_t* expression);
bool Physics_CheckFinite(const b2Vec2& value, const wchar_t* expression);

// One fixture as the library counts it when it resets a body's mass.
struct PhysicsMassPart {
    const b2Shape* shape;
    float density;
};
// The body's fixtures in the order the library walks them; parts added to the body go in front.
std::vector<PhysicsMassPart> Physics_MassParts(const b2Body& body);
// Whether the library's mass reset of a dynamic body made of these parts holds (physics_mass_check.cpp):
// each polygon with a density other than 0 encloses an area above b2_epsilon, and unless the rotation
// is fixed, the inertia left about the centre of mass is above 0. Always true for other bodies.
bool Physics_CheckMassReset(b2BodyType type, bool fixedRotation, const std::vector<PhysicsMassPart>& parts);
// Whether the library can set this mass data on a dynamic body: the inertia left about the centre
// (the mass taken as 1 when it is not above 0) above 0 whenever the inertia given is.
bool Physics_CheckMassData(b2BodyType type, bool fixedRotation, const b2MassData& data);
