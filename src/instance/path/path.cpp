/*
 * Holds a path as points and turns them into samples, the polyline from which positions, length
 * and drawing are read. ComputeInternal derives samples and length from points, kind, closed and
 * precision, so it must run after a change to any of these; the editing methods other than Clear
 * get this by going through Change. GetPosition finds its place among the samples by their running
 * distance l, and Draw asks it for evenly spaced vertices.
 */
#include "instance/path/path.h"

#include "gfx/draw/draw_state.h"
#include "gfx/draw/vertices.h"
#include "gfx/vertex/vertex_batch.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;

PathPoint Mix(const PathPoint& a, const PathPoint& b) {
    return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.speed + b.speed) / 2};
}

// Farther apart than 4 units (x and y only).
bool FartherThan4(const PathPoint& a, const PathPoint& b) {
    // Compares squares, 16 being 4 squared, which saves the square root.
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy > 16;
}

} // namespace

void CPath::AddSample(const PathPoint& point) {
    samples.push_back({point.x, point.y, point.speed, 0});
}

// Samples the quadratic curve from a to e with control point b. m is its middle, and each half is
// again such a curve, with its control halfway along a-b or b-e. For a (0, 0), b (8, 0) and e (8,
// 8), m is (6, 2) and the halves get controls (4, 0) and (8, 4). Adding the first half, m and then
// the second half keeps the samples in order; a and e themselves are left to the caller.
void CPath::Subdivide(const PathPoint& a, const PathPoint& b, const PathPoint& e, int32_t depth) {
    // The depth limits a curve to 2^depth - 1 samples; at 0 it adds none.
    if (depth <= 0) return;
    const PathPoint m = {(a.x + 2 * b.x + e.x) / 4, (a.y + 2 * b.y + e.y) / 4,
                         (a.speed + 2 * b.speed + e.speed) / 4};
    if (FartherThan4(a, b)) Subdivide(a, Mix(a, b), m, depth - 1);
    AddSample(m);
    if (FartherThan4(b, e)) Subdivide(m, Mix(b, e), e, depth - 1);
}

void CPath::ComputeSmooth() {
    const size_t n = points.size();
    const int32_t depth = std::clamp(precision, 0, kPathMaxPrecision);
    if (!closed) {
        AddSample(points[0]);
        // The curves run between the midpoints of neighbouring segments, so inner points only
        // attract the path, while both end points are added as they are. Two points give no curve
        // and stay a straight line. Writing i + 2 < n avoids n - 2, which would wrap for a single
        // point.
        for (size_t i = 0; i + 2 < n; ++i)
            Subdivide(Mix(points[i], points[i + 1]), points[i + 1], Mix(points[i + 1], points[i + 2]), depth);
        AddSample(points[n - 1]);
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        const PathPoint& p0 = points[i];
        // The indices wrap round: with 4 points, i = 3 uses points 3, 0 and 1.
        const PathPoint& p1 = points[(i + 1) % n];
        const PathPoint& p2 = points[(i + 2) % n];
        Subdivide(Mix(p0, p1), p1, Mix(p1, p2), depth);
    }
    // Repeating the first sample closes the loop; with precision 0 there is none to repeat.
    if (!samples.empty()) samples.push_back(samples.front());
}

void CPath::ComputeInternal() {
    samples.clear();
    length = 0;
    if (points.empty()) return;
    if (kind == 1) {
        ComputeSmooth();
    } else {
        for (const PathPoint& point : points)
            AddSample(point);
        if (closed) AddSample(points.front());
    }
    if (samples.empty()) return;
    samples[0].l = 0;
    // l is the distance from the start: samples at (0, 0), (3, 4) and (3, 10) get 0, 5 and 11, and
    // length becomes 11.
    for (size_t i = 1; i < samples.size(); ++i) {
        const float dx = samples[i].x - samples[i - 1].x, dy = samples[i].y - samples[i - 1].y;
        samples[i].l = samples[i - 1].l + std::sqrt(dx * dx + dy * dy);
    }
    length = samples.size() >= 2 ? samples.back().l : 0;
}

// Edits and samples a copy, then takes it over with plain assignments and swaps. If memory runs
// out while editing or sampling, this path still has its old points and the samples that match
// them. The edit can also read this path unchanged while it alters the copy.
template <typename Edit> void CPath::Change(Edit&& edit) {
    CPath made;
    made.kind = kind;
    made.closed = closed;
    made.precision = precision;
    made.points = points;
    edit(made);
    made.ComputeInternal();
    kind = made.kind;
    closed = made.closed;
    precision = made.precision;
    length = made.length;
    points.swap(made.points);
    samples.swap(made.samples);
}

PathPoint CPath::GetPosition(float t) const {
    if (samples.empty()) return {0, 0, 100};
    const PathSample& first = samples.front();
    if (samples.size() == 1 || length == 0) return {first.x, first.y, first.speed};
    t = std::clamp(t, 0.0f, 1.0f);
    if (t == 0) return {first.x, first.y, first.speed};
    const PathSample& last = samples.back();
    if (t == 1) return {last.x, last.y, last.speed};
    const float d = length * t;
    const size_t count = samples.size();
    // Stays at the last segment when no earlier one ends beyond d. With l at 0, 5 and 11, t = 0.5
    // gives d = 5.5, so the second segment is taken with f = 0.5 / 6.
    size_t k = count - 2;
    for (size_t i = 0; i + 2 < count; ++i) {
        if (samples[i + 1].l > d) {
            k = i;
            break;
        }
    }
    const PathSample& a = samples[k];
    const PathSample& b = samples[k + 1];
    const float span = b.l - a.l;
    // Repeated points make a segment of no length, which would divide by zero below.
    if (span == 0) return {a.x, a.y, a.speed};
    const float f = (d - a.l) / span;
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.speed + (b.speed - a.speed) * f};
}

PathPoint CPath::GetPoint(int32_t n) const {
    if (n < 0 || n >= PointCount()) return {0, 0, 1};
    return points[n];
}

int32_t CPath::AddPoint(float x, float y, float speed) {
    Change([&](CPath& made) { made.points.push_back({x, y, speed}); });
    return PointCount() - 1;
}

void CPath::InsertPoint(int32_t n, float x, float y, float speed) {
    if (n < 0 || n > PointCount()) return;
    Change([&](CPath& made) { made.points.insert(made.points.begin() + n, PathPoint{x, y, speed}); });
}

void CPath::ChangePoint(int32_t n, float x, float y, float speed) {
    if (n < 0 || n >= PointCount()) return;
    Change([&](CPath& made) { made.points[static_cast<size_t>(n)] = {x, y, speed}; });
}

void CPath::DeletePoint(int32_t n) {
    if (n < 0 || n >= PointCount()) return;
    Change([&](CPath& made) { made.points.erase(made.points.begin() + n); });
}

void CPath::Clear() {
    points = {};
    samples = {};
    length = 0;
}

void CPath::Append(const CPath* other) {
    if (other == nullptr || other->points.empty()) return;
    // The copy's points are taken from other before it grows (other may be this path).
    Change([&](CPath& made) {
        made.points.insert(made.points.end(), other->points.begin(), other->points.end());
    });
}

void CPath::Assign(const CPath& other) {
    if (&other == this) return;
    Change([&](CPath& made) {
        made.kind = other.kind;
        made.closed = other.closed;
        made.precision = other.precision;
        made.points = other.points;
    });
}

// Gives the middle of the bounding box, not the average of the points: x values 0, 0 and 10 give
// 5. A path without points gives (0, 0).
void CPath::Centre(float* cx, float* cy) const {
    *cx = *cy = 0;
    if (points.empty()) return;
    float left = points[0].x, right = left, top = points[0].y, bottom = top;
    for (const PathPoint& point : points) {
        left = std::min(left, point.x);
        right = std::max(right, point.x);
        top = std::min(top, point.y);
        bottom = std::max(bottom, point.y);
    }
    *cx = (left + right) / 2;
    *cy = (top + bottom) / 2;
}

void CPath::Shift(float dx, float dy) {
    Change([&](CPath& made) {
        for (PathPoint& point : made.points) {
            point.x += dx;
            point.y += dy;
        }
    });
}

void CPath::Mirror() {
    float cx, cy;
    Centre(&cx, &cy);
    Change([&](CPath& made) {
        for (PathPoint& point : made.points)
            point.x = 2 * cx - point.x;
    });
}

void CPath::Flip() {
    float cx, cy;
    Centre(&cx, &cy);
    Change([&](CPath& made) {
        for (PathPoint& point : made.points)
            point.y = 2 * cy - point.y;
    });
}

void CPath::Rotate(float degrees) {
    float cx, cy;
    Centre(&cx, &cy);
    const double radians = degrees * kPi / 180.0;
    // With y growing downwards, a positive angle turns anticlockwise: at 90 degrees a point 1 to
    // the right of the centre goes to 1 above it.
    const float c = static_cast<float>(std::cos(radians)), s = static_cast<float>(std::sin(radians));
    Change([&](CPath& made) {
        for (PathPoint& point : made.points) {
            const float x = point.x - cx, y = point.y - cy;
            point.x = cx + c * x + s * y;
            point.y = cy + c * y - s * x;
        }
    });
}

void CPath::Rescale(float xscale, float yscale) {
    float cx, cy;
    Centre(&cx, &cy);
    Change([&](CPath& made) {
        for (PathPoint& point : made.points) {
            point.x = cx + (point.x - cx) * xscale;
            point.y = cy + (point.y - cy) * yscale;
        }
    });
}

void CPath::Reverse() {
    if (points.size() < 2) return;
    Change([](CPath& made) { std::reverse(made.points.begin(), made.points.end()); });
}

void CPath::SetKind(int32_t value) {
    Change([&](CPath& made) { made.kind = value == 1 ? 1 : 0; });
}

void CPath::SetClosed(bool value) {
    Change([&](CPath& made) { made.closed = value; });
}

void CPath::SetPrecision(int32_t value) {
    Change([&](CPath& made) { made.precision = std::clamp(value, 0, kPathMaxPrecision); });
}

void CPath::Draw(float x, float y, bool absolute) const {
    // One vertex for about every 4 units: a length of 100 gives 25, or 26 when closed.
    const float steps = std::nearbyint(length / 4);
    // Also no strip for a length that no vertex count can hold (or NaN).
    if (!(steps >= 1 && steps < 1e8f)) return;
    const int32_t n = static_cast<int32_t>(steps);
    const int32_t count = closed ? n + 1 : n;
    float dx = x, dy = y;
    if (!absolute) {
        // The offset becomes the way from the path's start to (x, y), so the drawing begins there.
        const PathPoint start = GetPosition(0);
        dx -= start.x;
        dy -= start.y;
    }
    auto* vertices = static_cast<ColourVertex*>(
        GR_Batch_AllocVertices(PR_LINESTRIP, GR_Draw_WhiteDeviceTexture(), sizeof(ColourVertex), count));
    // The batch cannot grow to a very long path's strip: nothing is drawn.
    if (vertices == nullptr) return;
    for (int32_t i = 0; i < count; ++i) {
        const PathPoint point = GetPosition(static_cast<float>(i) / static_cast<float>(count));
        vertices[i] = {point.x + dx, point.y + dy, g_DrawDepth, g_DrawColour};
    }
}
