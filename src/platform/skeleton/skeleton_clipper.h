// Clipping of attachment triangles by a clipping attachment: from the slot of the clipping attachment
// until its end slot (or the end of the skeleton) every triangle is cut to the attachment's polygon.
// The polygon is used as a convex one.
#pragma once

#include "platform/skeleton/skeleton.h"

struct SkClipper {
    SkClippingAttachment* clip = nullptr;
    SkVector<float> polygon; // world x, y pairs, counter-clockwise in data space
    SkVector<float> clippedVertices, clippedUVs;
    SkVector<uint16_t> clippedTriangles;
    SkVector<float> scratch, work; // per triangle
};

[[nodiscard]] SkClipper* SkClipper_Create();
void SkClipper_Dispose(SkClipper* clipper);
// Starts clipping with the attachment on that slot (nothing when clipping already).
void SkClipper_ClipStart(SkClipper* clipper, const SkSlot* slot, SkClippingAttachment* clip);
// Ends clipping when the slot is the clip's end slot.
void SkClipper_ClipEndSlot(SkClipper* clipper, const SkSlot* slot);
void SkClipper_ClipEnd(SkClipper* clipper);
bool SkClipper_IsClipping(const SkClipper* clipper);
// Cuts triangles (indices into vertices and uvs, x, y pairs) into the clipped lists.
void SkClipper_ClipTriangles(SkClipper* clipper, const float* vertices, const uint16_t* triangles, int32_t indexCount,
                             const float* uvs);
