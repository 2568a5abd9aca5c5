/*
 * Decides how points and rectangles lie relative to rectangles, circles and triangles, computing
 * in 32-bit floats. Each handler reads its arguments by position, works on local copies and writes
 * one real into the result. Point tests answer 0 or 1; rectangle tests answer 0 for apart, 1 for
 * the first rectangle wholly inside the other shape and 2 for a partial overlap. Both triangle
 * handlers rely on Geometry_PointInTriangle, and the rectangle one adds a separating-axis test
 * when no corner is inside. Whether a shared border counts differs from test to test.
 */
#include "instance/builtins/geometry_builtins.h"

#include "instance/builtins/builtin_entries.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/values/rvalue.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

struct Point {
    float x, y;
};

// The coordinates of arguments from, from + 1, ... as points.
template <int N> void ReadPoints(const RValue* args, int from, Point (&points)[N]) {
    // Uses 2 * N consecutive arguments; with from = 4 and N = 3 it reads arguments 4 to 9.
    for (int i = 0; i < N; ++i)
        points[i] = {Arg_GetFloat(args, from + 2 * i), Arg_GetFloat(args, from + 2 * i + 1)};
}

// Whether the projections of the two point sets on the axis are apart; touching counts as apart.
template <int A, int B> bool SeparatedOn(float ax, float ay, const Point (&a)[A], const Point (&b)[B]) {
    // The range starts from the first point's own projection instead of 0, so sets lying entirely
    // on the negative side come out right. The axis need not have unit length, because both sets
    // are scaled by the same factor.
    auto range = [&](const auto& points) {
        float low = points[0].x * ax + points[0].y * ay, high = low;
        for (const Point& p : points) {
            const float d = p.x * ax + p.y * ay;
            low = std::min(low, d);
            high = std::max(high, d);
        }
        return std::pair{low, high};
    };
    const auto [aLow, aHigh] = range(a);
    const auto [bLow, bHigh] = range(b);
    return aLow >= bHigh || bLow >= aHigh;
}

} // namespace

bool Geometry_PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3,
                              float y3) {
    // Everything is taken relative to the first point: a and b are the edges to the second and
    // third points, c is the vector to the tested point. For the triangle (0,0), (4,0), (0,4) and
    // the point (1,1), aa = bb = 16, ab = 0 and ca = cb = 4.
    const float ax = x2 - x1, ay = y2 - y1, bx = x3 - x1, by = y3 - y1, cx = px - x1, cy = py - y1;
    const float aa = ax * ax + ay * ay, bb = bx * bx + by * by, ab = ax * bx + ay * by;
    const float ca = cx * ax + cy * ay, cb = cx * bx + cy * by;
    const float determinant = aa * bb - ab * ab;
    // Zero means the edges are parallel or one has no length, and would divide by zero below. Very
    // large coordinates can overflow the products to infinity or NaN, which also answers false.
    if (determinant == 0 || !std::isfinite(determinant)) return false;
    const float t = 1.0f / determinant;
    // u is the weight along b and v the weight along a. In the example above the determinant is
    // 256 and both are 64 / 256 = 0.25, so the point is inside; (2,2) gives 0.5 + 0.5 = 1 and is
    // outside.
    const float u = (aa * cb - ca * ab) * t;
    const float v = (ca * bb - cb * ab) * t;
    return u >= 0 && v >= 0 && u + v < 1;
}

void F_PointInRectangle(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const float px = Arg_GetFloat(args, 0), py = Arg_GetFloat(args, 1);
    const float x1 = Arg_GetFloat(args, 2), y1 = Arg_GetFloat(args, 3), x2 = Arg_GetFloat(args, 4),
                y2 = Arg_GetFloat(args, 5);
    // All four borders count as inside. The corners are not reordered, so x1 > x2 or y1 > y2
    // answers 0 for every point.
    RValue_ReplaceWithReal(result, x1 <= px && px <= x2 && y1 <= py && py <= y2 ? 1 : 0);
}

void F_PointInCircle(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const float px = Arg_GetFloat(args, 0), py = Arg_GetFloat(args, 1), cx = Arg_GetFloat(args, 2),
                cy = Arg_GetFloat(args, 3), radius = Arg_GetFloat(args, 4);
    const float dx = px - cx, dy = py - cy;
    // A point exactly on the circle counts as inside.
    RValue_ReplaceWithReal(result, std::sqrt(dx * dx + dy * dy) <= radius ? 1 : 0);
}

void F_PointInTriangle(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // p[0] is the tested point, p[1] to p[3] are the triangle.
    Point p[4];
    ReadPoints(args, 0, p);
    RValue_ReplaceWithReal(
        result, Geometry_PointInTriangle(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y));
}

void F_RectangleInRectangle(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    float s[4], d[4];
    for (int i = 0; i < 4; ++i) {
        s[i] = Arg_GetFloat(args, i);
        d[i] = Arg_GetFloat(args, 4 + i);
    }
    // The pointers refer to s and d themselves, so the swaps put both rectangles in order in place
    // and the tests below can assume left <= right and top <= bottom.
    for (float* r : {s, d}) {
        if (r[0] > r[2]) std::swap(r[0], r[2]);
        if (r[1] > r[3]) std::swap(r[1], r[3]);
    }
    int answer = 0;
    // Containment is tried first because a contained rectangle also passes the overlap test.
    // (2,2,4,4) against (0,0,10,10) answers 1; with the two exchanged the answer is 2. Rectangles
    // that merely touch also answer 2.
    if (s[0] >= d[0] && s[2] <= d[2] && s[1] >= d[1] && s[3] <= d[3])
        answer = 1;
    else if (s[0] <= d[2] && d[0] <= s[2] && s[1] <= d[3] && d[1] <= s[3])
        answer = 2;
    RValue_ReplaceWithReal(result, answer);
}

void F_RectangleInCircle(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const float x1 = Arg_GetFloat(args, 0), y1 = Arg_GetFloat(args, 1), x2 = Arg_GetFloat(args, 2),
                y2 = Arg_GetFloat(args, 3);
    const float cx = Arg_GetFloat(args, 4), cy = Arg_GetFloat(args, 5), r = Arg_GetFloat(args, 6);
    auto squared = [&](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy); };
    // The corners are taken as given (x1 <= x2, y1 <= y2 expected).
    const float nearX = std::max(x1, std::min(cx, x2)), nearY = std::max(y1, std::min(cy, y2));
    int answer = 0;
    // The nearest point of the rectangle decides whether there is contact at all. For the
    // rectangle (0,0)-(10,10) and a circle at (13,5) with radius 4, it is (10,5): 9 <= 16, so they
    // meet, but the corner (0,0) is at 194 and the answer is 2.
    if (squared(nearX, nearY) <= r * r) {
        // A circle is convex, so four corners inside put the whole rectangle inside.
        const bool all = squared(x1, y1) <= r * r && squared(x2, y1) <= r * r && squared(x2, y2) <= r * r &&
                         squared(x1, y2) <= r * r;
        answer = all ? 1 : 2;
    }
    RValue_ReplaceWithReal(result, answer);
}

void F_RectangleInTriangle(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const float x1 = Arg_GetFloat(args, 0), y1 = Arg_GetFloat(args, 1), x2 = Arg_GetFloat(args, 2),
                y2 = Arg_GetFloat(args, 3);
    const Point corners[4] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    Point t[3];
    ReadPoints(args, 4, t);
    int inside = 0;
    for (const Point& c : corners)
        inside += Geometry_PointInTriangle(c.x, c.y, t[0].x, t[0].y, t[1].x, t[1].y, t[2].x, t[2].y);
    // Holds for one to four corners inside. With none, 2 is only provisional: the triangle may
    // still cross the rectangle or lie entirely within it.
    int answer = inside == 4 ? 1 : 2;
    if (inside == 0) {
        // The directions to test are the two rectangle axes and the normals of the three triangle
        // edges. Two convex shapes are apart exactly when one of these separates them, so a single
        // hit turns the answer to 0.
        const float axes[5][2] = {{1, 0},
                                  {0, 1},
                                  {-(t[1].y - t[0].y), t[1].x - t[0].x},
                                  {-(t[2].y - t[1].y), t[2].x - t[1].x},
                                  {-(t[0].y - t[2].y), t[0].x - t[2].x}};
        for (const auto& axis : axes)
            if (SeparatedOn(axis[0], axis[1], t, corners)) answer = 0;
    }
    RValue_ReplaceWithReal(result, answer);
}
