// The bounding-box attachments of a posed skeleton as world polygons, with the rectangle around them,
// and the point and segment tests over them.
#pragma once

#include "platform/skeleton/skeleton.h"

struct SkBounds {
    SkVector<SkBoundingBoxAttachment*> boxes;
    SkVector<SkVector<float>> polygons; // x, y pairs
    int32_t count = 0;                  // polygons in use (the vectors are kept for reuse)
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
};

[[nodiscard]] SkBounds* SkBounds_Create();
void SkBounds_Dispose(SkBounds* bounds);
// The polygons of the visible bounding boxes of the skeleton's world pose, and the rectangle when
// updateRectangle is set (all 0 without polygons).
void SkBounds_Update(SkBounds* bounds, const SkSkeleton* skeleton, bool updateRectangle);
// Even-odd test of one polygon.
bool SkBounds_PolygonContainsPoint(const float* polygon, int32_t floats, float x, float y);
bool SkBounds_PolygonIntersectsSegment(const float* polygon, int32_t floats, float x1, float y1, float x2, float y2);
// The first box containing the point, or null.
SkBoundingBoxAttachment* SkBounds_ContainsPoint(const SkBounds* bounds, float x, float y);
// The first box whose edges the segment meets, or null.
SkBoundingBoxAttachment* SkBounds_IntersectsSegment(const SkBounds* bounds, float x1, float y1, float x2, float y2);
