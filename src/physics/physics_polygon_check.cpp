// The library's polygon from points, step by step and with its arithmetic (welding, gift-wrapped hull,
// edge lengths, centroid), each of its assertions reported instead.
#include "physics/physics_check.h"

namespace {

constexpr int32_t kMaxVertices = b2_maxPolygonVertices;

// The welded points: each point closer than half the linear slop to one kept before it is dropped.
int32_t Weld(const b2Vec2* points, int32_t count, b2Vec2* kept) {
    const float tolerance = (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        bool unique = true;
        for (int32_t j = 0; j < n; ++j) {
            if (b2DistanceSquared(points[i], kept[j]) < tolerance) {
                unique = false;
                break;
            }
        }
        if (unique) kept[n++] = points[i];
    }
    return n;
}

// The hull's point indices from the right-most point on, turning the way the library turns; false
// (after the report) when it would pass the vertex limit.
bool Wrap(const b2Vec2* ps, int32_t n, int32_t* hull, int32_t* m) {
    int32_t i0 = 0;
    float x0 = ps[0].x;
    for (int32_t i = 1; i < n; ++i) {
        const float x = ps[i].x;
        if (x > x0 || (x == x0 && ps[i].y < ps[i0].y)) {
            i0 = i;
            x0 = x;
        }
    }
    *m = 0;
    int32_t ih = i0;
    for (;;) {
        if (!Physics_Check(*m < kMaxVertices, L"m < b2_maxPolygonVertices")) return false;
        hull[*m] = ih;
        int32_t ie = 0;
        for (int32_t j = 1; j < n; ++j) {
            if (ie == ih) {
                ie = j;
                continue;
            }
            const b2Vec2 r = ps[ie] - ps[hull[*m]];
            const b2Vec2 v = ps[j] - ps[hull[*m]];
            const float c = b2Cross(r, v);
            if (c < 0.0f) ie = j;
            // Collinear: the farther point.
            if (c == 0.0f && v.LengthSquared() > r.LengthSquared()) ie = j;
        }
        ++*m;
        ih = ie;
        if (ie == i0) return true;
    }
}

// The centroid's area, summed over the fan from the first vertex as the library sums it.
float CentroidArea(const b2Vec2* vs, int32_t count) {
    const b2Vec2 s = vs[0];
    float area = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        const b2Vec2 p1 = vs[0] - s;
        const b2Vec2 p2 = vs[i] - s;
        const b2Vec2 p3 = i + 1 < count ? vs[i + 1] - s : vs[0] - s;
        const float D = b2Cross(p2 - p1, p3 - p1);
        area += 0.5f * D;
    }
    return area;
}

} // namespace

bool Physics_CheckPolygonPoints(const b2Vec2* points, int32_t count) {
    if (!Physics_Check(3 <= count && count <= kMaxVertices, L"3 <= count && count <= b2_maxPolygonVertices"))
        return false;
    b2Vec2 ps[kMaxVertices];
    const int32_t n = Weld(points, count, ps);
    // The library's own words for a degenerate polygon.
    if (!Physics_Check(n >= 3, L"false")) return false;
    int32_t hull[kMaxVertices];
    int32_t m = 0;
    if (!Wrap(ps, n, hull, &m)) return false;
    if (!Physics_Check(m >= 3, L"false")) return false;
    b2Vec2 vertices[kMaxVertices];
    for (int32_t i = 0; i < m; ++i)
        vertices[i] = ps[hull[i]];
    for (int32_t i = 0; i < m; ++i) {
        const b2Vec2 edge = vertices[i + 1 < m ? i + 1 : 0] - vertices[i];
        if (!Physics_Check(edge.LengthSquared() > b2_epsilon * b2_epsilon,
                           L"edge.LengthSquared() > b2_epsilon * b2_epsilon"))
            return false;
    }
    return Physics_Check(CentroidArea(vertices, m) > b2_epsilon, L"area > b2_epsilon");
}
