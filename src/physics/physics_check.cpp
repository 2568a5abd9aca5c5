#include "physics/physics_check.h"

#include "runtime/values/code_error.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

PhysicsAssertHandler g_Handler = Physics_AssertHandler;

} // namespace

void Physics_AssertHandler(bool condition, const wchar_t* expression) {
    if (condition) return;
    std::string text;
    for (const wchar_t* c = expression; c != nullptr && *c != 0; ++c)
        text.push_back(*c < 0x80 ? static_cast<char>(*c) : '?');
    Code_RaiseError("%s ", text.c_str());
}

void Physics_SetAssertHandler() {
    g_Handler = Physics_AssertHandler;
}

bool Physics_Check(bool condition, const wchar_t* expression) {
    if (!condition) g_Handler(false, expression);
    return condition;
}

bool Physics_CheckPolygonPoints(const b2Vec2* points, int32_t count) {
    if (!Physics_Check(count >= 3, L"3 <= count && count <= b2_maxPolygonVertices")) return false;
    b2Vec2 kept[b2_maxPolygonVertices];
    int32_t n = 0;
    const float weld = 0.5f * b2_linearSlop;
    for (int32_t i = 0; i < std::min(count, static_cast<int32_t>(b2_maxPolygonVertices)); ++i) {
        bool unique = true;
        for (int32_t j = 0; j < n && unique; ++j)
            unique = b2DistanceSquared(points[i], kept[j]) >= weld * weld;
        if (unique) kept[n++] = points[i];
    }
    // The hull holds every triangle of its points: one above the limit is enough.
    float largest = 0;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = i + 1; j < n; ++j)
            for (int32_t k = j + 1; k < n; ++k)
                largest = std::max(largest, 0.5f * std::fabs(b2Cross(kept[j] - kept[i], kept[k] - kept[i])));
    return Physics_Check(largest > b2_epsilon, L"area > b2_epsilon");
}

bool Physics_CheckPolygonMass(const b2PolygonShape& polygon) {
    float area = 0;
    const b2Vec2& origin = polygon.m_vertices[0];
    for (int32_t i = 0; i < polygon.m_count; ++i) {
        const b2Vec2& next = polygon.m_vertices[i + 1 < polygon.m_count ? i + 1 : 0];
        area += 0.5f * b2Cross(polygon.m_vertices[i] - origin, next - origin);
    }
    return Physics_Check(area > b2_epsilon, L"area > b2_epsilon");
}
