/*
 * Cuts triangles to one convex polygon at a time and leaves the result in lists owned by the
 * clipper. SkClipper_ClipStart stores the polygon, SkClipper_ClipTriangles then runs for each
 * batch of triangles, and SkClipper_ClipEndSlot or SkClipper_ClipEnd closes the clip. The clipped
 * lists are overwritten by each batch and emptied when the clip ends, so they have to be read
 * before either happens.
 */
#include "platform/skeleton/skeleton_clipper.h"

#include <cmath>
#include <utility>

namespace {

// Keeps the part of the polygon in (x, y pairs) on the left of edge a -> b (Sutherland-Hodgman step).
void ClipEdge(const SkVector<float>& in, SkVector<float>& out, float ax, float ay, float bx, float by) {
    out.clear();
    const size_t n = in.size();
    if (n < 2) return;
    // Positive to the left of the edge, zero on it. For the edge (0, 0) to (10, 0), the point (3,
    // 2) gives 20.
    auto side = [&](float x, float y) { return (bx - ax) * (y - ay) - (by - ay) * (x - ax); };
    float px = in[n - 2], py = in[n - 1];
    float ps = side(px, py);
    for (size_t i = 0; i + 1 < n; i += 2) {
        const float cx = in[i], cy = in[i + 1];
        const float cs = side(cx, cy);
        // The crossing point goes out before the current vertex, which keeps the order around the
        // outline.
        if ((ps >= 0) != (cs >= 0)) {
            // The share of the way from the previous vertex at which side reaches zero: 20 and -20
            // give 0.5. The signs differ here, so the divisor is not zero.
            const float t = ps / (ps - cs);
            out.push_back(px + (cx - px) * t);
            out.push_back(py + (cy - py) * t);
        }
        if (cs >= 0) out.push_back(cx), out.push_back(cy);
        px = cx, py = cy, ps = cs;
    }
}

// Barycentric texture coordinates of (x, y) in the triangle.
void UV(const float* p, const float* t, float x, float y, float* u, float* v) {
    // Twice the signed area of the triangle. A triangle without area has no usable weights, so the
    // first corner's coordinates are taken.
    const float d = (p[3] - p[5]) * (p[0] - p[4]) + (p[4] - p[2]) * (p[1] - p[5]);
    if (d == 0) {
        *u = t[0], *v = t[1];
        return;
    }
    const float w0 = ((p[3] - p[5]) * (x - p[4]) + (p[4] - p[2]) * (y - p[5])) / d;
    const float w1 = ((p[5] - p[1]) * (x - p[4]) + (p[0] - p[4]) * (y - p[5])) / d;
    const float w2 = 1 - w0 - w1;
    *u = t[0] * w0 + t[2] * w1 + t[4] * w2;
    *v = t[1] * w0 + t[3] * w1 + t[5] * w2;
}

} // namespace

SkClipper* SkClipper_Create() {
    return SkNew<SkClipper>();
}

void SkClipper_Dispose(SkClipper* clipper) {
    SkDelete(clipper);
}

void SkClipper_ClipStart(SkClipper* clipper, const SkSlot* slot, SkClippingAttachment* clip) {
    // A clip that starts inside another is ignored until the first one ends.
    if (clipper->clip != nullptr) return;
    const int32_t n = clip->worldVerticesLength;
    // Fewer than three vertices enclose nothing, so no clip starts and triangles stay uncut.
    if (n < 6) return;
    // The polygon is sized before the clip is in force: a refusal leaves no clip over a short polygon.
    clipper->polygon.resize(static_cast<size_t>(n));
    clipper->clip = clip;
    SkVertex_ComputeWorldVertices(clip, slot, 0, n, clipper->polygon.data(), 0, 2);
    // Sums twice the signed area; only its sign matters. The square (0, 0), (0, 10), (10, 10),
    // (10, 0) gives -200, which is clockwise.
    float area = 0;
    for (int32_t i = 0; i < n; i += 2) {
        const int32_t j = (i + 2) % n;
        area += clipper->polygon[static_cast<size_t>(i)] * clipper->polygon[static_cast<size_t>(j + 1)] -
                clipper->polygon[static_cast<size_t>(j)] * clipper->polygon[static_cast<size_t>(i + 1)];
    }
    if (area < 0) { // make it counter-clockwise so that the inside lies left of each edge
        SkVector<float>& p = clipper->polygon;
        // Reverses the order of the vertices while keeping each x with its y.
        for (int32_t i = 0, k = n - 2; i < k; i += 2, k -= 2) {
            std::swap(p[static_cast<size_t>(i)], p[static_cast<size_t>(k)]);
            std::swap(p[static_cast<size_t>(i + 1)], p[static_cast<size_t>(k + 1)]);
        }
    }
}

void SkClipper_ClipEndSlot(SkClipper* clipper, const SkSlot* slot) {
    if (clipper->clip != nullptr && clipper->clip->endSlot == slot->data) SkClipper_ClipEnd(clipper);
}

// The polygon stays stored; whether clipping is on depends on clip alone.
void SkClipper_ClipEnd(SkClipper* clipper) {
    clipper->clip = nullptr;
    clipper->clippedVertices.clear();
    clipper->clippedUVs.clear();
    clipper->clippedTriangles.clear();
}

bool SkClipper_IsClipping(const SkClipper* clipper) {
    return clipper->clip != nullptr;
}

// Cuts with the stored polygon without checking clip, so callers ask SkClipper_IsClipping first.
void SkClipper_ClipTriangles(SkClipper* clipper, const float* vertices, const uint16_t* triangles, int32_t indexCount,
                             const float* uvs) {
    clipper->clippedVertices.clear();
    clipper->clippedUVs.clear();
    clipper->clippedTriangles.clear();
    const SkVector<float>& clip = clipper->polygon;
    const size_t edges = clip.size() / 2;
    for (int32_t i = 0; i + 2 < indexCount; i += 3) {
        float p[6], t[6];
        for (int k = 0; k < 3; ++k) {
            const int32_t index = triangles[i + k];
            p[k * 2] = vertices[index * 2], p[k * 2 + 1] = vertices[index * 2 + 1];
            t[k * 2] = uvs[index * 2], t[k * 2 + 1] = uvs[index * 2 + 1];
        }
        SkVector<float>& in = clipper->scratch;
        SkVector<float>& out = clipper->work;
        in.assign(p, p + 6);
        // Each pass cuts what the previous one left, and the swap hands the result on without
        // copying. It stops once fewer than three vertices remain.
        for (size_t e = 0; e < edges && in.size() >= 6; ++e) {
            const size_t f = (e + 1) % edges;
            ClipEdge(in, out, clip[e * 2], clip[e * 2 + 1], clip[f * 2], clip[f * 2 + 1]);
            in.swap(out);
        }
        if (in.size() < 6) continue;
        // Cut triangles share no vertices with each other, so each adds its own from base on.
        const size_t base = clipper->clippedVertices.size() / 2;
        const size_t count = in.size() / 2;
        // Indices are 16 bits wide. The check comes before anything is added, so the lists stay
        // consistent, and the remaining triangles are left out.
        if (base + count > 65535) break;
        for (size_t k = 0; k < count; ++k) {
            const float x = in[k * 2], y = in[k * 2 + 1];
            float u = 0, v = 0;
            UV(p, t, x, y, &u, &v);
            clipper->clippedVertices.push_back(x), clipper->clippedVertices.push_back(y);
            clipper->clippedUVs.push_back(u), clipper->clippedUVs.push_back(v);
        }
        // A convex outline splits into a fan around its first vertex: five vertices give (0, 1,
        // 2), (0, 2, 3) and (0, 3, 4), each shifted by base.
        for (size_t k = 1; k + 1 < count; ++k) {
            clipper->clippedTriangles.push_back(static_cast<uint16_t>(base));
            clipper->clippedTriangles.push_back(static_cast<uint16_t>(base + k));
            clipper->clippedTriangles.push_back(static_cast<uint16_t>(base + k + 1));
        }
    }
}
