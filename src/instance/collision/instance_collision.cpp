// Bounding boxes and the geometric tests of an instance: point, rectangle, segment, ellipse and
// another instance. Each test rejects on the box first, then on the rotated rectangle (for sprites
// of that kind), then on the mask (only when the caller asks for precision and the sprite is
// precise). An instance whose skeleton gives its shape takes the bounds of the skeleton's polygons as
// its box and tests those polygons in place of the mask. Dead and marked instances never collide;
// callers skip deactivated ones themselves.
#include "instance/collision/collision_mode.h"
#include "instance/instances/collision_tree.h"
#include "instance/instances/instance.h"
#include "runtime/state/profiler_section.h"
#include "sprite/skeleton/skeleton_instance.h"
#include "sprite/skeleton/skeleton_link.h"
#include "sprite/sprite.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;

float PointTolerance() {
    return Collision_IntegerBounds() ? 1.0f : -0.00001f;
}
float BoxTolerance() {
    return Collision_IntegerBounds() ? 1.0f : 0.0f;
}

float RoundHalfUp(float v) {
    return std::floor(v + 0.5f);
}

int32_t RoundToInt(float v) {
    const float r = std::nearbyint(v);
    if (!(r > -2147483648.0f && r < 2147483648.0f)) return 0;
    return static_cast<int32_t>(r);
}

// The frame an image index names (truncated toward zero; out-of-range values give frame 0).
int32_t FrameOf(float imageIndex) {
    return imageIndex > -2147483648.0f && imageIndex < 2147483648.0f ? static_cast<int32_t>(imageIndex) : 0;
}

// The pixel-centre rule of fractional mode: an overlap [a, b) x [c, d) counts when it covers at
// least one pixel centre on each axis.
bool CoversPixelCentre(float left, float top, float right, float bottom) {
    return RoundHalfUp(left) != RoundHalfUp(right) && RoundHalfUp(top) != RoundHalfUp(bottom);
}

// The skeleton record that gives the instance's shape: its own, when the collision sprite is its
// skeleton sprite.
CSkeletonInstance* SkeletonShape(CInstance* instance, const CSprite* sprite) {
    if (sprite == nullptr || sprite->kind != SPRITE_SKELETON || instance->GetMaskSpriteIndex() != instance->sprite_index)
        return nullptr;
    return instance->GetSkeletonInstance();
}

// The mask sprite's box around the instance's origin, scaled, its right and bottom edges past the last
// covered column and row: the box that the angle turns. A nine-slice sprite gives its stretched box, which
// in integer-bounds mode already lies one pixel in from those edges; restoreEdges moves them back out.
BitmapRect LocalBox(const CInstance* instance, const CSprite* sprite, bool restoreEdges) {
    const float xs = instance->image_xscale, ys = instance->image_yscale;
    if (sprite->NineSliceEnabled()) {
        BitmapRect box = sprite->GetScaledBoundingBox(xs, ys);
        if (restoreEdges && Collision_IntegerBounds()) {
            box.right += 1;
            box.bottom += 1;
        }
        return box;
    }
    const float sl = sprite->bboxLeft, st = sprite->bboxTop, sr = sprite->bboxRight, sb = sprite->bboxBottom;
    const float ox = static_cast<float>(sprite->xOrigin), oy = static_cast<float>(sprite->yOrigin);
    return {xs * (std::min(sl, sr) - ox), ys * (std::min(st, sb) - oy), xs * (std::max(sl, sr) - ox + 1),
            ys * (std::max(st, sb) - oy + 1)};
}

// The box of an unturned instance from its mask sprite's margins.
void ComputeUnturnedBox(CInstance* instance, const CSprite* sprite) {
    const float x = instance->x, y = instance->y;
    if (sprite->NineSliceEnabled()) {
        const BitmapRect box = sprite->GetScaledBoundingBox(instance->image_xscale, instance->image_yscale);
        instance->bbox_left = box.left + x;
        instance->bbox_top = box.top + y;
        instance->bbox_right = box.right + x;
        instance->bbox_bottom = box.bottom + y;
        return;
    }
    const float xs = instance->image_xscale, ys = instance->image_yscale;
    const float sl = sprite->bboxLeft, st = sprite->bboxTop, sr = sprite->bboxRight, sb = sprite->bboxBottom;
    const float ox = static_cast<float>(sprite->xOrigin), oy = static_cast<float>(sprite->yOrigin);
    float left = (sl - ox) * xs + x;
    float right = xs * (sr - sl + 1) + left;
    float top = (st - oy) * ys + y;
    float bottom = ys * (sb - st + 1) + top;
    if (Collision_IntegerBounds()) {
        left = std::nearbyint(left);
        right = std::nearbyint(right);
        top = std::nearbyint(top);
        bottom = std::nearbyint(bottom);
    }
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    if (Collision_IntegerBounds()) {
        right -= 1;
        bottom -= 1;
    }
    instance->bbox_left = left;
    instance->bbox_right = right;
    instance->bbox_top = top;
    instance->bbox_bottom = bottom;
}

// The box of a turned instance: the extent of its local box turned by the angle.
void ComputeTurnedBox(CInstance* instance, const CSprite* sprite) {
    const BitmapRect local = LocalBox(instance, sprite, true);
    const float l = local.left, t = local.top, r = local.right, b = local.bottom;
    const float x = instance->x, y = instance->y;
    const double theta = instance->image_angle * kPi / 180.0;
    const float c = static_cast<float>(std::cos(theta)), s = static_cast<float>(std::sin(theta));
    float left = x + std::min(c * l, c * r) + std::min(s * t, s * b);
    float right = x + std::max(c * l, c * r) + std::max(s * t, s * b);
    float top = y + std::min(c * t, c * b) - std::max(s * l, s * r);
    float bottom = y + std::max(c * t, c * b) - std::min(s * l, s * r);
    if (Collision_IntegerBounds()) {
        left = std::nearbyint(left);
        top = std::nearbyint(top);
        right = std::nearbyint(right) - 1;
        bottom = std::nearbyint(bottom) - 1;
    }
    instance->bbox_left = left;
    instance->bbox_right = right;
    instance->bbox_top = top;
    instance->bbox_bottom = bottom;
}

// For an instance whose skeleton gives its shape: the bounds of the skeleton's polygons for the current
// frame, position, scale and angle become the box, which is then up to date and tested precisely. False
// (box untouched) for other instances and for a skeleton without polygons.
bool TakeSkeletonBounds(CInstance* instance, const CSprite* sprite) {
    CSkeletonInstance* record = SkeletonShape(instance, sprite);
    if (record == nullptr) return false;
    SkeletonCurrentScope current(instance);
    SkeletonInstanceUse use(record);
    SkeletonBoundsRect box;
    if (!record->GetBoundingBox(&box, instance->image_index, instance->x, instance->y, instance->image_xscale,
                                instance->image_yscale, instance->image_angle))
        return false;
    instance->bbox_left = box.left, instance->bbox_top = box.top;
    instance->bbox_right = box.right, instance->bbox_bottom = box.bottom;
    instance->flags = (instance->flags & ~INSTANCE_BBOX_DIRTY) | INSTANCE_PRECISE_BOX;
    return true;
}

} // namespace

CSprite* CInstance::CollisionSprite() const {
    CSprite* sprite = Sprite_Get(GetMaskSpriteIndex());
    return sprite && sprite->frameCount > 0 ? sprite : nullptr;
}

void CInstance::ComputeBoundingBox(bool updateTree) {
    ProfilerScope section(PROFILER_ENGINE, PROFILE_COMPUTE_BOUNDING_BOX);
    const CInstanceBox filed = Box();
    CSprite* sprite = Sprite_Get(GetMaskSpriteIndex());
    // A skeleton without polygons falls back on its sprite's margins. Its pose runs animation events,
    // whose scripts may delete the sprite: it is found again.
    const bool skeletonBox = sprite && TakeSkeletonBounds(this, sprite);
    if (!skeletonBox) sprite = Sprite_Get(GetMaskSpriteIndex());
    if (!sprite) {
        bbox_left = bbox_right = x;
        bbox_top = bbox_bottom = y;
        flags &= ~(INSTANCE_PRECISE_BOX | INSTANCE_BBOX_DIRTY);
        return;
    }
    if (!skeletonBox) {
        if (image_angle == 0)
            ComputeUnturnedBox(this, sprite);
        else
            ComputeTurnedBox(this, sprite);
        if (sprite->GetCollisionKind() == SPRITE_COLLISION_PRECISE)
            flags |= INSTANCE_PRECISE_BOX;
        else
            flags &= ~INSTANCE_PRECISE_BOX;
        flags &= ~INSTANCE_BBOX_DIRTY;
    }
    if (updateTree) CollisionTree_UpdateInstance(this, filed);
}

void CInstance::RefreshBox() {
    if (flags & INSTANCE_BBOX_DIRTY) ComputeBoundingBox(true);
}

void CInstance::PrepareShape() {
    // A skeleton may pose differently without any setter having run, so its bounds are taken afresh.
    TakeSkeletonBounds(this, Sprite_Get(GetMaskSpriteIndex()));
    RefreshBox();
}

void CInstance::GetOrientedBox(OrientedBox* out) const {
    CSprite* sprite = Sprite_Get(GetMaskSpriteIndex());
    const BitmapRect local = sprite ? LocalBox(this, sprite, false) : BitmapRect{};
    const float l = local.left, t = local.top, r = local.right, b = local.bottom;
    const double theta = -image_angle * kPi / 180.0;
    const float c = static_cast<float>(std::cos(theta)), s = static_cast<float>(std::sin(theta));
    const float ax = x - 0.5f, ay = y - 0.5f;
    const float us[4] = {l, r, r, l}, vs[4] = {t, t, b, b};
    for (int i = 0; i < 4; ++i) {
        out->x[i] = ax + c * us[i] - s * vs[i];
        out->y[i] = ay + s * us[i] + c * vs[i];
    }
}

bool CInstance::CollisionPoint(float px, float py, bool precise) {
    PrepareShape();
    const float t = PointTolerance();
    if (px >= bbox_right + t || px < bbox_left || py >= bbox_bottom + t || py < bbox_top) return false;
    if (flags & INSTANCE_NEVER_COLLIDES) return false;
    CSprite* sprite = CollisionSprite();
    if (!sprite) return false;
    if (sprite->GetCollisionKind() == SPRITE_COLLISION_ROTATED_RECT) {
        OrientedBox box;
        GetOrientedBox(&box);
        if (!box.ContainsPoint(px, py)) return false;
    }
    if (!precise || sprite->GetCollisionKind() != SPRITE_COLLISION_PRECISE) return true;
    if (CSkeletonInstance* record = SkeletonShape(this, sprite)) {
        SkeletonCurrentScope current(this);
        SkeletonInstanceUse use(record);
        return record->CollidePoint(image_index, x, y, image_xscale, image_yscale, image_angle, px, py);
    }
    return sprite->PreciseCollisionPoint(FrameOf(image_index), Box(), RoundToInt(x), RoundToInt(y),
                                         image_xscale, image_yscale, image_angle, RoundToInt(px),
                                         RoundToInt(py));
}

bool CInstance::CollisionRectangle(float x1, float y1, float x2, float y2, bool precise) {
    PrepareShape();
    const float t = BoxTolerance();
    const float minX = std::min(x1, x2), maxX = std::max(x1, x2), minY = std::min(y1, y2),
                maxY = std::max(y1, y2);
    if (minX >= bbox_right + t || bbox_left > maxX || minY >= bbox_bottom + t || bbox_top > maxY)
        return false;
    if (flags & INSTANCE_NEVER_COLLIDES) return false;
    CSprite* sprite = CollisionSprite();
    if (!sprite) return false;
    if (sprite->GetCollisionKind() == SPRITE_COLLISION_ROTATED_RECT) {
        OrientedBox box, rect{{x1, x2, x2, x1}, {y1, y1, y2, y2}};
        GetOrientedBox(&box);
        if (!box.IntersectsBox(rect)) return false;
    }
    if (precise && (flags & INSTANCE_PRECISE_BOX)) {
        if (CSkeletonInstance* record = SkeletonShape(this, sprite)) {
            SkeletonCurrentScope current(this);
            SkeletonInstanceUse use(record);
            return record->CollideRectangle(image_index, x, y, image_xscale, image_yscale, image_angle, x1,
                                            y1, x2, y2);
        }
        float l = minX, tp = minY, r = maxX, b = maxY;
        if (Collision_IntegerBounds()) {
            l = std::nearbyint(l);
            tp = std::nearbyint(tp);
            r = std::nearbyint(r);
            b = std::nearbyint(b);
        }
        return sprite->PreciseCollisionRect(FrameOf(image_index), Box(), RoundToInt(x), RoundToInt(y),
                                            image_xscale, image_yscale, image_angle, l, tp, r, b);
    }
    if (Collision_IntegerBounds()) return true;
    return CoversPixelCentre(std::max(bbox_left, minX), std::max(bbox_top, minY), std::min(bbox_right, maxX),
                             std::min(bbox_bottom, maxY));
}

bool CInstance::CollisionLine(float x1, float y1, float x2, float y2, bool precise) {
    PrepareShape();
    const float t = PointTolerance();
    const float right = bbox_right + t, bottom = bbox_bottom + t;
    if (std::min(x1, x2) >= right || bbox_left > std::max(x1, x2) || std::min(y1, y2) >= bottom ||
        bbox_top > std::max(y1, y2))
        return false;
    if (flags & INSTANCE_NEVER_COLLIDES) return false;
    // The skeleton meets the segment as given; the clipping below serves the box and the mask.
    const float fromX = x1, fromY = y1, toX = x2, toY = y2;
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    if (bbox_left > x1) {
        y1 += (bbox_left - x1) * (y2 - y1) / (x2 - x1);
        x1 = bbox_left;
    }
    float xm = x2, ym = y2;
    if (right < x2) {
        xm = right;
        ym = y2 + (right - x2) * (y2 - y1) / (x2 - x1);
    }
    if ((bbox_top > y1 && bbox_top > ym) || (y1 >= bottom && ym >= bottom)) return false;
    CSprite* sprite = CollisionSprite();
    if (!sprite) return false;
    if (sprite->GetCollisionKind() == SPRITE_COLLISION_ROTATED_RECT) {
        OrientedBox box;
        GetOrientedBox(&box);
        if (!box.IntersectsLine(x1, y1, xm, ym)) return false;
    }
    if (!precise || !(flags & INSTANCE_PRECISE_BOX)) return true;
    if (CSkeletonInstance* record = SkeletonShape(this, sprite)) {
        SkeletonCurrentScope current(this);
        SkeletonInstanceUse use(record);
        return record->CollideLine(image_index, x, y, image_xscale, image_yscale, image_angle, fromX, fromY,
                                   toX, toY);
    }
    return sprite->PreciseCollisionLine(FrameOf(image_index), Box(), RoundToInt(x), RoundToInt(y),
                                        image_xscale, image_yscale, image_angle, RoundToInt(x1),
                                        RoundToInt(y1), RoundToInt(xm), RoundToInt(ym));
}

bool CInstance::CollisionEllipse(float x1, float y1, float x2, float y2, bool precise) {
    PrepareShape();
    const float t = PointTolerance();
    const float minX = std::min(x1, x2), maxX = std::max(x1, x2), minY = std::min(y1, y2),
                maxY = std::max(y1, y2);
    if (minX >= bbox_right + t || bbox_left > maxX || minY >= bbox_bottom + t || bbox_top > maxY)
        return false;
    if (flags & INSTANCE_NEVER_COLLIDES) return false;
    if (RoundToInt(x1) == RoundToInt(x2) || RoundToInt(y1) == RoundToInt(y2))
        return CollisionRectangle(x1, y1, x2, y2, precise);
    const float el = std::nearbyint(minX), et = std::nearbyint(minY);
    const float er = std::nearbyint(maxX), eb = std::nearbyint(maxY);
    const float centreX = (x1 + x2) / 2, centreY = (y1 + y2) / 2;
    if ((centreX < bbox_left || centreX > bbox_right) && (centreY < bbox_top || centreY > bbox_bottom)) {
        const float cx = (el + er) / 2, cy = (et + eb) / 2, rx = (er - el) / 2, ry = (eb - et) / 2;
        const float cornersX[4] = {bbox_left, bbox_right, bbox_right, bbox_left};
        const float cornersY[4] = {bbox_top, bbox_top, bbox_bottom, bbox_bottom};
        bool touches = false;
        for (int i = 0; i < 4 && !touches; ++i) {
            const float dy = (cornersY[i] - cy) / ry, dx = (cornersX[i] - cx) / rx;
            touches = dy * dy + dx * dx <= 1.0f;
        }
        if (!touches) return false;
    }
    CSprite* sprite = CollisionSprite();
    if (!sprite) return false;
    if (sprite->GetCollisionKind() == SPRITE_COLLISION_ROTATED_RECT) {
        OrientedBox box;
        GetOrientedBox(&box);
        if (!box.IntersectsEllipse(centreX, centreY, std::fabs(x2 - x1) / 2, std::fabs(y2 - y1) / 2))
            return false;
    }
    if (!precise || !(flags & INSTANCE_PRECISE_BOX)) return true;
    if (CSkeletonInstance* record = SkeletonShape(this, sprite)) {
        SkeletonCurrentScope current(this);
        SkeletonInstanceUse use(record);
        return record->CollideBox(image_index, x, y, image_xscale, image_yscale, image_angle,
                                  {el, et, er, eb});
    }
    return sprite->PreciseCollisionEllipse(FrameOf(image_index), Box(), RoundToInt(x), RoundToInt(y),
                                           image_xscale, image_yscale, image_angle, el, et, er, eb);
}

bool CInstance::CollisionInstance(CInstance* other, bool refreshBoxes) {
    ProfilerScope section(PROFILER_ENGINE, PROFILE_COLLISION_INSTANCE);
    if (other == this || !other) return false;
    if ((flags & INSTANCE_NEVER_COLLIDES) || (other->flags & INSTANCE_NEVER_COLLIDES)) return false;
    // The skeleton decides for an instance without a mask of its own, not for one given its skeletal
    // sprite as its mask.
    if (mask_index < 0 && SkeletonShape(this, Sprite_Get(sprite_index)) != nullptr)
        return CollisionSkeleton(other, true);
    if (other->mask_index < 0 && SkeletonShape(other, Sprite_Get(other->sprite_index)) != nullptr)
        return other->CollisionSkeleton(this, true);
    if (refreshBoxes) {
        other->RefreshBox();
        RefreshBox();
    }
    const float t = BoxTolerance();
    if (other->bbox_left >= bbox_right + t || bbox_left >= other->bbox_right + t ||
        other->bbox_top >= bbox_bottom + t || bbox_top >= other->bbox_bottom + t)
        return false;
    CSprite* mine = CollisionSprite();
    CSprite* theirs = other->CollisionSprite();
    if (!mine || !theirs) return false;
    const SpriteCollisionKind kindA = mine->GetCollisionKind(), kindB = theirs->GetCollisionKind();
    const bool eitherPrecise = kindA == SPRITE_COLLISION_PRECISE || kindB == SPRITE_COLLISION_PRECISE;
    const bool eitherTurned = image_angle != 0 || other->image_angle != 0;
    if (kindA == SPRITE_COLLISION_ROTATED_RECT || kindB == SPRITE_COLLISION_ROTATED_RECT ||
        (eitherPrecise && eitherTurned)) {
        OrientedBox a, b;
        GetOrientedBox(&a);
        other->GetOrientedBox(&b);
        if (!a.IntersectsBox(b)) return false;
    }
    if (eitherPrecise) {
        const auto test = Collision_IntegerBounds() ? &CSprite::PreciseCollisionSprite
                                                    : &CSprite::PreciseCollisionSpriteAlt;
        return (mine->*test)(FrameOf(image_index), Box(), x, y, image_xscale, image_yscale, image_angle,
                             theirs, FrameOf(other->image_index), other->Box(), other->x, other->y,
                             other->image_xscale, other->image_yscale, other->image_angle);
    }
    if (Collision_IntegerBounds()) return true;
    return CoversPixelCentre(std::max(bbox_left, other->bbox_left), std::max(bbox_top, other->bbox_top),
                             std::min(bbox_right, other->bbox_right),
                             std::min(bbox_bottom, other->bbox_bottom));
}

bool CInstance::CollisionSkeleton(CInstance* other, bool precise) {
    CSkeletonInstance* record = SkeletonShape(this, Sprite_Get(GetMaskSpriteIndex()));
    if (record == nullptr || other == this || !other) return false;
    // Posing runs animation events, whose scripts may change or delete either sprite and let the record
    // go: the sprites are found after the poses, and a record let go ends the test.
    SkeletonInstanceUse holdMine(record);
    PrepareShape();
    other->PrepareShape();
    // The poses' scripts may have destroyed either instance.
    if ((flags & INSTANCE_NEVER_COLLIDES) || (other->flags & INSTANCE_NEVER_COLLIDES)) return false;
    CSprite* mine = Sprite_Get(GetMaskSpriteIndex());
    if (!record->Usable() || mine == nullptr) return false;
    const float t = PointTolerance();
    if (other->bbox_left >= bbox_right + t || bbox_left >= other->bbox_right + t ||
        other->bbox_top >= bbox_bottom + t || bbox_top >= other->bbox_bottom + t)
        return false;
    CSprite* theirs = other->CollisionSprite();
    if (!theirs) return false;
    if (!precise || (mine->GetCollisionKind() != SPRITE_COLLISION_PRECISE &&
                     theirs->GetCollisionKind() != SPRITE_COLLISION_PRECISE))
        return true;
    CSkeletonInstance* theirSkeleton = SkeletonShape(other, theirs);
    SkeletonInstanceUse holdTheirs(theirSkeleton);
    SkeletonCurrentScope current(this);
    const bool hit =
        theirSkeleton != nullptr
            ? record->CollideSkeleton(image_index, x, y, image_xscale, image_yscale, image_angle,
                                      theirSkeleton, other->image_index, other->x, other->y,
                                      other->image_xscale, other->image_yscale, other->image_angle)
            : record->CollideSpriteMask(
                  image_index, x, y, image_xscale, image_yscale, image_angle, other->GetMaskSpriteIndex(),
                  {other->bbox_left, other->bbox_top, other->bbox_right, other->bbox_bottom},
                  FrameOf(other->image_index), other->x, other->y, other->image_xscale, other->image_yscale,
                  other->image_angle);
    // The precise test poses again.
    return hit && !(flags & INSTANCE_NEVER_COLLIDES) && !(other->flags & INSTANCE_NEVER_COLLIDES);
}
