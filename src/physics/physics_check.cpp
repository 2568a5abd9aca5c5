/*
 * Tests values against Box2D's conditions before they reach the library, so that a broken one
 * becomes a script error naming the condition. Each named check passes its verdict and the
 * condition's text through Physics_Check, which calls the handler on failure and hands the verdict
 * back. The caller must stop on false.
 */
#include "physics/physics_check.h"

#include "runtime/values/code_error.h"

#include <cmath>
#include <string>

namespace {

PhysicsAssertHandler g_Handler = Physics_AssertHandler;

constexpr const wchar_t* kCoordinateBound = L"b2IsValid(x) && b2Abs(x) <= 1.0e8f";

// Finite alone is not enough: 1e30 is finite, but its square is past the largest float, about
// 3.4e38.
bool Usable(float value) {
    return std::isfinite(value) && std::fabs(value) <= kPhysicsMaxShapeCoordinate;
}

bool Usable(const b2Vec2& v) {
    return Usable(v.x) && Usable(v.y);
}

bool ShapeValuesUsable(const b2Shape& shape) {
    if (!Usable(shape.m_radius)) return false;
    switch (shape.GetType()) {
    case b2Shape::e_circle:
        return Usable(static_cast<const b2CircleShape&>(shape).m_p);
    case b2Shape::e_edge: {
        const auto& edge = static_cast<const b2EdgeShape&>(shape);
        return Usable(edge.m_vertex0) && Usable(edge.m_vertex1) && Usable(edge.m_vertex2) &&
               Usable(edge.m_vertex3);
    }
    case b2Shape::e_polygon: {
        const auto& polygon = static_cast<const b2PolygonShape&>(shape);
        if (!Usable(polygon.m_centroid)) return false;
        // Only the first m_count entries of the fixed array belong to the polygon.
        for (int32 i = 0; i < polygon.m_count; ++i)
            if (!Usable(polygon.m_vertices[i])) return false;
        return true;
    }
    // A chain ends here and is refused, reported under the coordinate bound.
    default:
        return false;
    }
}

} // namespace

void Physics_AssertHandler(bool condition, const wchar_t* expression) {
    if (condition) return;
    std::string text;
    // Narrows the text by hand: a character outside ASCII becomes a question mark, and a null
    // expression gives an empty text.
    for (const wchar_t* c = expression; c != nullptr && *c != 0; ++c)
        text.push_back(*c < 0x80 ? static_cast<char>(*c) : '?');
    // The text goes in as an argument, so a percent sign in it is not read as a format.
    Code_RaiseError("%s ", text.c_str());
}

void Physics_SetAssertHandler() {
    g_Handler = Physics_AssertHandler;
}

bool Physics_Check(bool condition, const wchar_t* expression) {
    if (!condition) g_Handler(false, expression);
    return condition;
}

bool Physics_CheckShape(const b2Shape& shape) {
    // Runs first, so the subtraction below works on bounded numbers.
    if (!Physics_Check(ShapeValuesUsable(shape), kCoordinateBound)) return false;
    if (shape.GetType() != b2Shape::e_edge) return true;
    // A circle touching the edge between its ends divides by the squared length (ends that are the
    // same point never get there).
    const auto& edge = static_cast<const b2EdgeShape&>(shape);
    // Two different ends can still have a squared length of zero: 1e-30 apart, the square
    // underflows a float, and the edge is refused.
    const b2Vec2 e = edge.m_vertex2 - edge.m_vertex1;
    return Physics_Check(e == b2Vec2(0.0f, 0.0f) || b2Dot(e, e) > 0.0f, L"den > 0.0f");
}

bool Physics_CheckPosition(const b2Vec2& position) {
    return Physics_Check(Usable(position), kCoordinateBound);
}

// Any finite angle passes, however many turns it makes.
bool Physics_CheckAngle(float radians) {
    return Physics_Check(b2IsValid(radians), L"b2IsValid(bd->angle)");
}

bool Physics_CheckLinearVelocity(const b2Vec2& velocity) {
    return Physics_Check(velocity.IsValid(), L"bd->linearVelocity.IsValid()");
}

bool Physics_CheckAngularVelocity(float radiansPerSecond) {
    return Physics_Check(b2IsValid(radiansPerSecond), L"b2IsValid(bd->angularVelocity)");
}

bool Physics_CheckLinearDamping(float damping) {
    // Zero passes; infinity meets the second condition and is stopped by the first.
    return Physics_Check(b2IsValid(damping) && damping >= 0.0f,
                         L"b2IsValid(bd->linearDamping) && bd->linearDamping >= 0.0f");
}

bool Physics_CheckAngularDamping(float damping) {
    return Physics_Check(b2IsValid(damping) && damping >= 0.0f,
                         L"b2IsValid(bd->angularDamping) && bd->angularDamping >= 0.0f");
}

// The caller supplies the condition's text, so the error names the value it was testing.
bool Physics_CheckFinite(float value, const wchar_t* expression) {
    return Physics_Check(b2IsValid(value), expression);
}

bool Physics_CheckFinite(const b2Vec2& value, const wchar_t* expression) {
    return Physics_Check(value.IsValid(), expression);
}
