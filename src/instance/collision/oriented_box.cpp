// Separating-axis tests on oriented boxes. An axis is the unit normal of an edge direction; corners
// are projected on it and the extreme projections kept. Touching counts as apart.
#include "instance/instances/instance.h"

#include <algorithm>
#include <cmath>

namespace {

struct Axis {
    float x, y;
};

// The unit normal of direction (dx, dy); a zero-length edge gives an axis that separates nothing.
bool NormalOf(float dx, float dy, Axis* axis) {
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length == 0) return false;
    *axis = {-dy / length, dx / length};
    return true;
}

void Project(const float* xs, const float* ys, int count, const Axis& axis, float* lo, float* hi) {
    *lo = *hi = xs[0] * axis.x + ys[0] * axis.y;
    for (int i = 1; i < count; ++i) {
        const float p = xs[i] * axis.x + ys[i] * axis.y;
        *lo = std::min(*lo, p);
        *hi = std::max(*hi, p);
    }
}

// The two axes of a box: normals of corner 0 -> 1 and corner 1 -> 2.
int AxesOf(const float* xs, const float* ys, Axis* out) {
    int count = 0;
    if (NormalOf(xs[1] - xs[0], ys[1] - ys[0], &out[count])) ++count;
    if (NormalOf(xs[2] - xs[1], ys[2] - ys[1], &out[count])) ++count;
    return count;
}

} // namespace

bool OrientedBox::IntersectsBox(const OrientedBox& other) const {
    Axis axes[4];
    int count = AxesOf(x, y, axes);
    count += AxesOf(other.x, other.y, axes + count);
    for (int i = 0; i < count; ++i) {
        float loA, hiA, loB, hiB;
        Project(x, y, 4, axes[i], &loA, &hiA);
        Project(other.x, other.y, 4, axes[i], &loB, &hiB);
        if (hiA <= loB || loA >= hiB) return false;
    }
    return true;
}

bool OrientedBox::ContainsPoint(float px, float py) const {
    Axis axes[2];
    const int count = AxesOf(x, y, axes);
    for (int i = 0; i < count; ++i) {
        float lo, hi;
        Project(x, y, 4, axes[i], &lo, &hi);
        const float p = px * axes[i].x + py * axes[i].y;
        if (p >= hi || p <= lo) return false;
    }
    return true;
}

bool OrientedBox::IntersectsLine(float x1, float y1, float x2, float y2) const {
    Axis axes[3];
    int count = AxesOf(x, y, axes);
    if (NormalOf(x2 - x1, y2 - y1, &axes[count])) ++count;
    const float sx[2] = {x1, x2}, sy[2] = {y1, y2};
    for (int i = 0; i < count; ++i) {
        float loBox, hiBox, loSeg, hiSeg;
        Project(x, y, 4, axes[i], &loBox, &hiBox);
        Project(sx, sy, 2, axes[i], &loSeg, &hiSeg);
        if (hiBox <= loSeg || hiSeg <= loBox) return false;
    }
    return true;
}

bool OrientedBox::IntersectsEllipse(float centreX, float centreY, float rx, float ry) const {
    // Scaling x by ry / rx turns the ellipse into a circle of radius |ry|.
    const float factor = rx != 0 ? std::fabs(ry / rx) : 0.0f;
    float sx[4];
    for (int i = 0; i < 4; ++i)
        sx[i] = x[i] * factor;
    const float cx = centreX * factor, radius = std::fabs(ry);
    Axis axes[2];
    const int count = AxesOf(sx, y, axes);
    for (int i = 0; i < count; ++i) {
        float lo, hi;
        Project(sx, y, 4, axes[i], &lo, &hi);
        const float c = cx * axes[i].x + centreY * axes[i].y;
        if (c - radius >= hi || c + radius <= lo) return false;
    }
    return true;
}
