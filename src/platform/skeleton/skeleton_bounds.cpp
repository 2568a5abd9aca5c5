/*
 * Collects the bounding boxes currently attached to a skeleton's slots as world polygons and tests
 * points and segments against them. The queries read only what the last SkBounds_Update stored, so
 * it has to run again after the pose or the attachments change. boxes[i] and polygons[i] belong
 * together for i below count. The boxes are borrowed pointers: disposing the bounds does not free
 * the attachments.
 */
#include "platform/skeleton/skeleton_bounds.h"

#include <algorithm>

SkBounds* SkBounds_Create() {
    return SkNew<SkBounds>();
}

void SkBounds_Dispose(SkBounds* bounds) {
    SkDelete(bounds);
}

void SkBounds_Update(SkBounds* bounds, const SkSkeleton* skeleton, bool updateRectangle) {
    bounds->count = 0;
    bounds->boxes.clear();
    for (const SkSlot* slot : skeleton->slots) {
        if (slot->attachment == nullptr || slot->attachment->type != SkAttachmentType::BoundingBox) continue;
        auto* box = static_cast<SkBoundingBoxAttachment*>(slot->attachment);
        // The list only grows. After an update with three boxes and then one with a single box,
        // two old polygons remain but are not read, because loops stop at count.
        if (bounds->polygons.size() <= static_cast<size_t>(bounds->count)) bounds->polygons.emplace_back();
        SkVector<float>& polygon = bounds->polygons[static_cast<size_t>(bounds->count)];
        // The queries take the polygon's size as its length, so a reused one must be resized to
        // fit exactly.
        polygon.resize(static_cast<size_t>(box->worldVerticesLength));
        SkVertex_ComputeWorldVertices(box, slot, 0, box->worldVerticesLength, polygon.data(), 0, 2);
        bounds->boxes.push_back(box);
        ++bounds->count;
    }
    // The rectangle then keeps its values from an earlier update.
    if (!updateRectangle) return;
    if (bounds->count == 0) {
        bounds->minX = bounds->minY = bounds->maxX = bounds->maxY = 0;
        return;
    }
    // The limits start inside out, so the first vertex replaces all four.
    float minX = 3.4e38f, minY = 3.4e38f, maxX = -3.4e38f, maxY = -3.4e38f;
    for (int32_t i = 0; i < bounds->count; ++i) {
        const SkVector<float>& polygon = bounds->polygons[static_cast<size_t>(i)];
        for (size_t k = 0; k + 1 < polygon.size(); k += 2) {
            minX = std::min(minX, polygon[k]), maxX = std::max(maxX, polygon[k]);
            minY = std::min(minY, polygon[k + 1]), maxY = std::max(maxY, polygon[k + 1]);
        }
    }
    bounds->minX = minX, bounds->minY = minY, bounds->maxX = maxX, bounds->maxY = maxY;
}

bool SkBounds_PolygonContainsPoint(const float* vertices, int32_t floats, float x, float y) {
    bool inside = false;
    // Starting from the last vertex includes the closing edge.
    int32_t previous = floats - 2;
    for (int32_t i = 0; i + 1 < floats; i += 2) {
        const float vertexY = vertices[i + 1], previousY = vertices[previous + 1];
        // One end must lie strictly below y and the other at or above it. A vertex exactly at y is
        // thus not counted twice, and a horizontal edge is skipped, which also keeps the division
        // below from being by zero.
        if ((vertexY < y && previousY >= y) || (previousY < y && vertexY >= y)) {
            const float vertexX = vertices[i];
            // Only crossings left of the point count. For a square from 0 to 10 and the point (5,
            // 5), the edge at x 0 flips inside and the edge at x 10 does not.
            if (vertexX + (y - vertexY) / (previousY - vertexY) * (vertices[previous] - vertexX) < x) inside = !inside;
        }
        previous = i;
    }
    return inside;
}

bool SkBounds_PolygonIntersectsSegment(const float* vertices, int32_t floats, float x1, float y1, float x2, float y2) {
    if (floats < 4) return false;
    const float width12 = x1 - x2, height12 = y1 - y2;
    const float det1 = x1 * y2 - y1 * x2;
    float x3 = vertices[floats - 2], y3 = vertices[floats - 1];
    for (int32_t i = 0; i + 1 < floats; i += 2) {
        const float x4 = vertices[i], y4 = vertices[i + 1];
        const float det2 = x3 * y4 - y3 * x4;
        const float width34 = x3 - x4, height34 = y3 - y4;
        const float det3 = width12 * height34 - height12 * width34;
        // Parallel lines have no single crossing point.
        if (det3 != 0) {
            // The crossing of the two endless lines by determinants. Segment (0, 5) to (10, 5) and
            // edge (4, 0) to (4, 8) give det1 -50, det2 32 and det3 80, so x is 4 and y is 5.
            const float x = (det1 * width34 - width12 * det2) / det3;
            // Each range is tested both ways round, because the ends may come in either order.
            if (((x >= x3 && x <= x4) || (x >= x4 && x <= x3)) && ((x >= x1 && x <= x2) || (x >= x2 && x <= x1))) {
                const float y = (det1 * height34 - height12 * det2) / det3;
                if (((y >= y3 && y <= y4) || (y >= y4 && y <= y3)) && ((y >= y1 && y <= y2) || (y >= y2 && y <= y1)))
                    return true;
            }
        }
        x3 = x4, y3 = y4;
    }
    return false;
}

SkBoundingBoxAttachment* SkBounds_ContainsPoint(const SkBounds* bounds, float x, float y) {
    for (int32_t i = 0; i < bounds->count; ++i) {
        const SkVector<float>& polygon = bounds->polygons[static_cast<size_t>(i)];
        if (SkBounds_PolygonContainsPoint(polygon.data(), static_cast<int32_t>(polygon.size()), x, y))
            return bounds->boxes[static_cast<size_t>(i)];
    }
    return nullptr;
}

// A segment lying wholly inside a box crosses no edge and gives null.
SkBoundingBoxAttachment* SkBounds_IntersectsSegment(const SkBounds* bounds, float x1, float y1, float x2, float y2) {
    for (int32_t i = 0; i < bounds->count; ++i) {
        const SkVector<float>& polygon = bounds->polygons[static_cast<size_t>(i)];
        if (SkBounds_PolygonIntersectsSegment(polygon.data(), static_cast<int32_t>(polygon.size()), x1, y1, x2, y2))
            return bounds->boxes[static_cast<size_t>(i)];
    }
    return nullptr;
}
