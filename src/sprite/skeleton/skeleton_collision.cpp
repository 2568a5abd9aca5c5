// Bounds and collisions of skeleton instances: every test first poses the skeleton at the values it is
// given, then asks the polygons of its visible bounding-box attachments.
#include "sprite/skeleton/skeleton_instance.h"

#include "sprite/collision_walk.h"
#include "sprite/skeleton/skeleton_link.h"
#include "sprite/skeleton/skeleton_sprite.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// A whole number from a float for a walk bound; false for values that are not finite or out of range.
bool Whole(double value, int64_t* out) {
    // The limit of 1e15 lies far inside the range of int64_t, so the cast is defined and later
    // sums such as i1 - i0 + 1 cannot overflow. Truncation goes toward zero: 3.7 gives 3 and -3.7
    // gives -3.
    if (!std::isfinite(value) || std::fabs(value) > 1e15) return false;
    *out = static_cast<int64_t>(std::trunc(value));
    return true;
}

bool Inside(const SkBounds* bounds, float x, float y) {
    return SkBounds_ContainsPoint(bounds, x, y) != nullptr;
}

// The sign tests of the slot search, by attachment kind.
bool HitsPolygon(const float* p, int32_t floats, float px, float py) {
    // Fewer than six floats is fewer than three vertices, which enclose nothing.
    if (floats < 6) return false;
    // The point must lie strictly on the positive side of each edge, so the winding matters and a
    // point on an edge misses. For (0,0), (0,10), (10,10), (10,0) and the point (5,5) each product
    // is 50, a hit; the same corners listed backwards give -50 and no hit.
    for (int32_t i = 0; i + 3 < floats; i += 2) {
        const float ax = p[i], ay = p[i + 1], bx = p[i + 2], by = p[i + 3];
        if (!((px - ax) * (by - ay) - (py - ay) * (bx - ax) > 0)) return false;
    }
    // The loop stops at the last vertex, so the closing edge back to the first one is tested here.
    const float lx = p[floats - 2], ly = p[floats - 1];
    return (p[1] - ly) * (px - lx) - (p[0] - lx) * (py - ly) > 0;
}

// Cross product that tells on which side of the line from a to b the point lies; zero is on the
// line. With a (0,0), b (10,0) and the point (5,5) it is 0 * 5 - 10 * 5 = -50. The callers want
// negative values, the opposite sign to HitsPolygon.
float Edge(const float* a, const float* b, float px, float py) {
    return (b[1] - a[1]) * (px - a[0]) - (b[0] - a[0]) * (py - a[1]);
}

// Triangles whose corners name vertices the mesh does not have (a malformed skeleton file) are skipped.
bool HitsTriangles(const float* v, size_t vertexCount, const uint16_t* triangles, size_t count, float px,
                   float py) {
    // Indices left over after the last full group of three are ignored.
    for (size_t i = 0; i + 2 < count; i += 3) {
        if (triangles[i] >= vertexCount || triangles[i + 1] >= vertexCount || triangles[i + 2] >= vertexCount)
            continue;
        const float* a = v + triangles[i] * 2;
        const float* b = v + triangles[i + 1] * 2;
        const float* c = v + triangles[i + 2] * 2;
        // The comparisons are strict, so a triangle without area is never hit, and a point on the
        // edge shared by two triangles is in neither.
        if (Edge(a, b, px, py) < 0 && Edge(b, c, px, py) < 0 && Edge(c, a, px, py) < 0) return true;
    }
    return false;
}

// c holds four corners as x, y pairs. The offsets name the sides 0-1, 2-3, 1-2 and 3-0, so each
// side is tested once, and the point must be on the negative side of them all. A region of zero
// width or height gives a zero product and never hits.
bool HitsRegion(const float* c, float px, float py) {
    return Edge(c + 0, c + 2, px, py) < 0 && Edge(c + 4, c + 6, px, py) < 0 && Edge(c + 2, c + 4, px, py) < 0 &&
           Edge(c + 6, c + 0, px, py) < 0;
}

} // namespace

// Fails before posing when the bounds hold no polygon yet. On a false return the output rectangle
// is left untouched.
bool CSkeletonInstance::GetBoundingBox(SkeletonBoundsRect* out, float frame, float x, float y, float xscale,
                                       float yscale, float angle) {
    if (bounds == nullptr || bounds->count == 0) return false;
    const CSprite* sprite = nullptr;
    if (Skeleton_CurrentInstance != nullptr && g_SkeletonLink.spriteIndex != nullptr)
        sprite = Sprite_Get(g_SkeletonLink.spriteIndex(Skeleton_CurrentInstance));
    // Taken before Update, because posing can run a script that lets this record go, and the
    // bounds are still read afterwards. The other tests here hold their record the same way.
    SkeletonInstanceUse use(this);
    if (!Update(frame, x, y, xscale, yscale, angle, nullptr, sprite)) return false;
    out->left = bounds->minX, out->top = bounds->minY, out->right = bounds->maxX, out->bottom = bounds->maxY;
    return true;
}

bool CSkeletonInstance::CollidePoint(float frame, float x, float y, float xscale, float yscale, float angle, float px,
                                     float py) {
    SkeletonInstanceUse use(this);
    // The order of the operands matters: Update refreshes the polygons, and only then may bounds
    // be checked and searched.
    return Update(frame, x, y, xscale, yscale, angle, nullptr, nullptr) && bounds != nullptr && Inside(bounds, px, py);
}

bool CSkeletonInstance::CollideLine(float frame, float x, float y, float xscale, float yscale, float angle, float x1,
                                    float y1, float x2, float y2) {
    SkeletonInstanceUse use(this);
    return Update(frame, x, y, xscale, yscale, angle, nullptr, nullptr) && bounds != nullptr &&
           SkBounds_IntersectsSegment(bounds, x1, y1, x2, y2) != nullptr;
}

bool CSkeletonInstance::CollideRectangle(float frame, float x, float y, float xscale, float yscale, float angle,
                                         float x1, float y1, float x2, float y2) {
    SkeletonInstanceUse use(this);
    if (!Update(frame, x, y, xscale, yscale, angle, nullptr, nullptr) || bounds == nullptr) return false;
    // The first line is the diagonal, the other four are the sides. The diagonal finds a polygon
    // that lies inside without touching a side: in a rectangle from (0,0) to (100,100), a square
    // from (40,40) to (60,60) is met only by it.
    const float lines[5][4] = {{x1, y1, x2, y2}, {x1, y1, x2, y1}, {x2, y1, x2, y2}, {x2, y2, x1, y2}, {x1, y2, x1, y1}};
    for (const auto& line : lines)
        if (SkBounds_IntersectsSegment(bounds, line[0], line[1], line[2], line[3]) != nullptr) return true;
    return false;
}

// Walks the whole-number points where the skeleton's box and the ellipse's box overlap. A point
// counts as a hit when it is in the ellipse, passes the local box test and lies in a bounding-box
// polygon.
bool CSkeletonInstance::CollideBox(float frame, float x, float y, float xscale, float yscale, float angle,
                                   const SkeletonBoundsRect& ellipse) {
    SkeletonInstanceUse use(this);
    if (!Update(frame, x, y, xscale, yscale, angle, nullptr, nullptr)) return false;
    if (bounds == nullptr || bounds->count == 0 || skeleton == nullptr) return false;
    const double bx1 = bounds->minX, by1 = bounds->minY, bx2 = bounds->maxX, by2 = bounds->maxY;
    const double width = bx2 - bx1, height = by2 - by1;
    const double cx = (ellipse.left + ellipse.right) / 2.0, cy = (ellipse.top + ellipse.bottom) / 2.0;
    const double rx = (ellipse.right - ellipse.left) / 2.0, ry = (ellipse.bottom - ellipse.top) / 2.0;
    // A zero scale or an empty ellipse covers no point.
    if (!(rx > 0) || !(ry > 0) || xscale == 0 || yscale == 0) return false;
    // Offset of the skeleton's position from the top-left of its posed box: with x at 100 and minX
    // at 80, ox is 20.
    const double ox = skeleton->x - bx1, oy = skeleton->y - by1;
    int64_t i0, i1, j0, j1;
    // The overlap is the larger of the starts and the smaller of the ends. Boxes that lie well
    // apart give i0 > i1 or j0 > j1, and the loops then do not run.
    if (!Whole(std::max<double>(bx1, ellipse.left), &i0) || !Whole(std::min<double>(bx2, ellipse.right), &i1) ||
        !Whole(std::max<double>(by1, ellipse.top), &j0) || !Whole(std::min<double>(by2, ellipse.bottom), &j1))
        return false;
    const bool plain = xscale == 1 && yscale == 1 && std::fabs(angle) < 0.0001f;
    const double radians = -angle * 3.14159265358979323846 / 180.0;
    const double s = std::sin(radians), c = std::cos(radians);
    int64_t baseX = 0, baseY = 0;
    // Without scale or rotation a whole-number base replaces the inverse transform. With x 100 and
    // ox 20, 79.5 truncates to 79, so column 79 is local column 0.
    if (plain && (!Whole(x - ox - 0.5, &baseX) || !Whole(y - oy - 0.5, &baseY))) return false;
    // Both ends are included, hence the + 1: 3 to 7 is five columns. Both loops advance by the
    // pitch, so it must be at least 1 for them to end.
    const int64_t pitch = Collision_WalkPitch(i1 - i0 + 1, j1 - j0 + 1);
    for (int64_t i = i0; i <= i1; i += pitch)
        for (int64_t j = j0; j <= j1; j += pitch) {
            // Scaled by the radii, the ellipse becomes a unit circle. With cx 20 and rx 10, i = 25
            // gives dx 0.5; with dy 0.5 the sum is 0.5, inside. At i = 29 it is 0.81 + 0.25 =
            // 1.06, outside.
            const double dx = (static_cast<double>(i) - cx) / rx, dy = (static_cast<double>(j) - cy) / ry;
            if (dx * dx + dy * dy > 1) continue;
            if (plain) {
                const double u = static_cast<double>(i - baseX), v = static_cast<double>(j - baseY);
                if (u < 0 || u >= width || v < 0 || v >= height) continue;
            } else {
                // Undoes the rotation about (x, y), then the scale, then adds the offset. At 90
                // degrees s is -1 and c is 0, so a point 10 above (x, y) becomes 10 / xscale to
                // the right of ox.
                const double u = std::floor(((j - y) * s + (i - x) * c) / xscale + ox);
                const double v = std::floor(((j - y) * c - (i - x) * s) / yscale + oy);
                // Written as a negated range so that a NaN is rejected too.
                if (!(u >= 0 && u < width && v >= 0 && v < height)) continue;
            }
            if (Inside(bounds, static_cast<float>(i), static_cast<float>(j))) return true;
        }
    return false;
}

bool CSkeletonInstance::CollideSkeleton(float frame, float x, float y, float xscale, float yscale, float angle,
                                        CSkeletonInstance* other, float otherFrame, float otherX, float otherY,
                                        float otherXScale, float otherYScale, float otherAngle) {
    // Either pose may run a script that lets either record go.
    SkeletonInstanceUse use(this), useOther(other);
    // Usable is asked last because the second pose can also release this record. If the first pose
    // fails, the other skeleton is not posed at all.
    if (!Update(frame, x, y, xscale, yscale, angle, nullptr, nullptr) ||
        !other->Update(otherFrame, otherX, otherY, otherXScale, otherYScale, otherAngle, nullptr, nullptr) ||
        !Usable())
        return false;
    if (bounds == nullptr || other->bounds == nullptr) return false;
    for (int32_t p = 0; p < other->bounds->count; ++p) {
        const SkVector<float>& polygon = other->bounds->polygons[static_cast<size_t>(p)];
        const size_t n = polygon.size();
        for (size_t k = 0; k + 1 < n; k += 2) {
            // The remainder closes the polygon: with 8 floats, k = 6 gives next = 0, the edge from
            // the last vertex to the first.
            const size_t next = (k + 2) % n;
            if (SkBounds_IntersectsSegment(bounds, polygon[k], polygon[k + 1], polygon[next], polygon[next + 1]) != nullptr)
                return true;
        }
    }
    return false;
}

bool CSkeletonInstance::CollideSpriteMask(float frame, float x, float y, float xscale, float yscale, float angle,
                                          int32_t otherSprite, const SkeletonBoundsRect& otherBox, int32_t otherFrame,
                                          float otherX, float otherY, float otherXScale, float otherYScale,
                                          float otherAngle) {
    SkeletonInstanceUse use(this);
    if (!Update(frame, x, y, xscale, yscale, angle, nullptr, nullptr)) return false;
    // Found after the pose: its events may have deleted the sprite.
    const CSprite* other = Sprite_Get(otherSprite);
    if (other == nullptr || other->frameCount <= 0 || bounds == nullptr) return false;
    // Both scales are divisors in the walk below.
    if (otherXScale == 0 || otherYScale == 0) return false;
    const uint8_t* mask = other->GetMaskData(otherFrame);
    int64_t i0, i1, j0, j1;
    if (!Whole(std::max(bounds->minX, otherBox.left), &i0) || !Whole(std::min(bounds->maxX, otherBox.right), &i1) ||
        !Whole(std::max(bounds->minY, otherBox.top), &j0) || !Whole(std::min(bounds->maxY, otherBox.bottom), &j1))
        return false;
    // The factor turns degrees into radians; the minus sign makes the walk undo the sprite's
    // rotation.
    const double radians = -otherAngle * 0.017453292;
    const double s = std::sin(radians), c = std::cos(radians);
    const int64_t pitch = Collision_WalkPitch(i1 - i0 + 1, j1 - j0 + 1);
    for (int64_t i = i0; i <= i1; i += pitch)
        for (int64_t j = j0; j <= j1; j += pitch) {
            // Maps the point to a mask pixel. Unrotated, with otherX 100, scale 2 and xOrigin 8, i
            // = 110 gives 10 * 0.5 + 8 = 13.
            const double fx = ((j - otherY) * s + (i - otherX) * c) * (1.0 / otherXScale) + other->xOrigin;
            const double fy = ((j - otherY) * c - (i - otherX) * s) * (1.0 / otherYScale) + other->yOrigin;
            const double tx = std::trunc(fx), ty = std::trunc(fy);
            // This range test must precede the casts and the mask read: it drops NaN and values
            // too large for int32_t, and keeps mx and my within the sprite.
            if (!(tx >= 0 && tx < other->width && ty >= 0 && ty < other->height)) continue;
            const int32_t mx = static_cast<int32_t>(tx), my = static_cast<int32_t>(ty);
            if (other->MaskBitSet(mx, my, mask) && Inside(bounds, static_cast<float>(i), static_cast<float>(j)))
                return true;
        }
    return false;
}

void CSkeletonInstance::FindSlot(const CSkeletonSprite* sprite, QXObjectBase* instance, const char* animation,
                                 const char* skin, float frame, float x, float y, float xscale, float yscale,
                                 float angle, float px, float py, SkVector<SkString>* names) {
    // Cleared first, so any early way out leaves an empty list and not the names of an earlier
    // search.
    names->clear();
    SkSkeleton_SetYDown(true);
    CSkeletonInstance* own =
        instance != nullptr && g_SkeletonLink.skeletonOf != nullptr ? g_SkeletonLink.skeletonOf(instance) : nullptr;
    // Deleted however the search ends (a refused request, an animation event's script error).
    const std::unique_ptr<CSkeletonInstance> temporary(own == nullptr ? new CSkeletonInstance(sprite) : nullptr);
    // The instance's own skeleton is used when it has one, otherwise the temporary built from the
    // sprite. Only the own record takes the requested animation and skin; a null name leaves the
    // current one in place.
    CSkeletonInstance* record = own != nullptr ? own : temporary.get();
    {
        // This block ends before temporary deletes the record, so the guard never outlives what it
        // holds.
        SkeletonInstanceUse use(record);
        if (own != nullptr && animation != nullptr) record->SetAnimation(animation, true, nullptr);
        if (own != nullptr && skin != nullptr) record->ApplySkin(skin);
        if (record->skeleton != nullptr) {
            // Event 58 may release the record or delete the sprite: then no slot is listed.
            if (record->Update(frame, x, y, xscale, yscale, angle, instance, nullptr)) {
                SkVector<float> world;
                for (const SkSlot* slot : record->skeleton->drawOrder) {
                    const SkAttachment* attachment = slot->attachment;
                    if (attachment == nullptr) continue;
                    bool hit = false;
                    if (attachment->type == SkAttachmentType::BoundingBox || attachment->type == SkAttachmentType::Mesh) {
                        const auto* vertices = static_cast<const SkVertexAttachment*>(attachment);
                        // worldVerticesLength counts floats, not vertices. The buffer is shared by
                        // all slots and resized for each, and the stride of 2 below packs it as
                        // the x, y pairs the hit tests read.
                        world.resize(static_cast<size_t>(vertices->worldVerticesLength));
                        SkVertex_ComputeWorldVertices(vertices, slot, 0, vertices->worldVerticesLength, world.data(), 0, 2);
                        if (attachment->type == SkAttachmentType::BoundingBox) {
                            hit = HitsPolygon(world.data(), vertices->worldVerticesLength, px, py);
                        } else {
                            const auto* mesh = static_cast<const SkMeshAttachment*>(attachment);
                            // Half the float count is the vertex count, against which
                            // HitsTriangles checks the mesh's indices.
                            hit = HitsTriangles(world.data(), world.size() / 2, mesh->triangles.data(),
                                                mesh->triangles.size(), px, py);
                        }
                    } else if (attachment->type == SkAttachmentType::Region) {
                        float corners[8];
                        SkRegion_ComputeWorldVertices(static_cast<const SkRegionAttachment*>(attachment), slot->bone,
                                                      corners, 0, 2);
                        hit = HitsRegion(corners, px, py);
                    }
                    // Inserting at the front reverses the draw order, so the slot drawn last comes
                    // first: hits on A, B, C are listed as C, B, A.
                    if (hit) names->insert(names->begin(), slot->data->name);
                }
            }
        }
    }
}

// Measures the skeleton as its bones stand, without posing it through Update. World transforms
// must be refreshed before the bounds, which are computed from them.
bool CSkeletonInstance::GetMinMax(SkeletonBoundsRect* out) {
    if (bounds == nullptr || skeleton == nullptr) return false;
    SkSkeleton_SetYDown(true);
    SkSkeleton_UpdateWorldTransform(skeleton);
    SkBounds_Update(bounds, skeleton, true);
    if (bounds->count == 0) return false;
    out->left = bounds->minX, out->top = bounds->minY, out->right = bounds->maxX, out->bottom = bounds->maxY;
    return true;
}

int32_t CSkeletonInstance::GetNumBounds() {
    if (bounds == nullptr || skeleton == nullptr) return 0;
    // Only the count is read here, so false is passed and the world transforms are not refreshed
    // first.
    SkBounds_Update(bounds, skeleton, false);
    return bounds->count;
}

// On success name points into the box's own string and is valid only as long as that string, while
// points receives a copy of the polygon. On failure neither is written.
bool CSkeletonInstance::GetBounds(int32_t index, const char** name, SkVector<float>* points) {
    if (bounds == nullptr || skeleton == nullptr || index < 0) return false;
    SkSkeleton_SetYDown(true);
    SkSkeleton_UpdateWorldTransform(skeleton);
    SkBounds_Update(bounds, skeleton, true);
    // The upper limit can be checked only now, since the refresh above may change the count.
    if (index >= bounds->count) return false;
    *name = bounds->boxes[static_cast<size_t>(index)]->name.c_str();
    *points = bounds->polygons[static_cast<size_t>(index)];
    return true;
}
