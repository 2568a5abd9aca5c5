// Bounding boxes and the geometric tests of an instance: point, rectangle, segment, ellipse and
// another instance. Each test rejects on the box first, then on the rotated rectangle (for sprites
// of that kind), then on the mask (only when the caller asks for precision and the sprite is
// precise). Dead and marked instances never collide; callers skip deactivated ones themselves.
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

} // namespace

CSprite* CInstance::CollisionSprite() const {
    CSprite* sprite = Sprite_Get(GetMaskSpriteIndex());
    return sprite && sprite->frameCount > 0 ? sprite : nullptr;
}

void CInstance::ComputeBoundingBox(bool updateTree) {
    ProfilerScope section(PROFILER_ENGINE, PROFILE_COMPUTE_BOUNDING_BOX);
    const CInstanceBox filed = Box();
    CSprite* sprite = Sprite_Get(GetMaskSpriteIndex());
    if (!sprite) {
        bbox_left = bbox_right = x;
        bbox_top = bbox_bottom = y;
        flags &= ~(INSTANCE_PRECISE_BOX | INSTANCE_BBOX_DIRTY);
        return;
    }
    if (CSkeletonInstance* record = SkeletonShape(this, sprite)) {
        SkeletonCurrentScope current(this);
        SkeletonInstanceUse use(record);
        SkeletonBoundsRect box;
        if (record->GetBoundingBox(&box, image_index, x, y, image_xscale, image_yscale, image_angle)) {
            bbox_left = box.left, bbox_top = box.top, bbox_right = box.right, bbox_bottom = box.bottom;
        } else {
            bbox_left = bbox_right = x;
            bbox_top = bbox_bottom = y;
        }
        flags &= ~(INSTANCE_PRECISE_BOX | INSTANCE_BBOX_DIRTY);
        if (updateTree) CollisionTree_UpdateInstance(this, filed);
        return;
    }
    const float xs = image_xscale, ys = image_yscale;
    const float sl = sprite->bboxLeft, st = sprite->bboxTop, sr = sprite->bboxRight, sb = sprite->bboxBottom;
    const float ox = static_cast<float>(sprite->xOrigin), oy = static_cast<float>(sprite->yOrigin);
    if (image_angle == 0) {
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
        bbox_left = left;
        bbox_right = right;
        bbox_top = top;
        bbox_bottom = bottom;
    } else {
        const float l = xs * (std::min(sl, sr) - ox), r = xs * (std::max(sl, sr) - ox + 1);
        const float t = ys * (std::min(st, sb) - oy), b = ys * (std::max(st, sb) - oy + 1);
        const double theta = image_angle * kPi / 180.0;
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
        bbox_left = left;
        bbox_right = right;
        bbox_top = top;
        bbox_bottom = bottom;
    }
    if (sprite->GetCollisionKind() == SPRITE_COLLISION_PRECISE)
        flags |= INSTANCE_PRECISE_BOX;
    else
        flags &= ~INSTANCE_PRECISE_BOX;
    flags &= ~INSTANCE_BBOX_DIRTY;
    if (updateTree) CollisionTree_UpdateInstance(this, filed);
}

void CInstance::RefreshBox() {
    if (flags & INSTANCE_BBOX_DIRTY) ComputeBoundingBox(true);
}

void CInstance::GetOrientedBox(OrientedBox* out) const {
    CSprite* sprite = Sprite_Get(GetMaskSpriteIndex());
    float l = 0, t = 0, r = 0, b = 0;
    if (sprite) {
        const float sl = sprite->bboxLeft, st = sprite->bboxTop, sr = sprite->bboxRight,
                    sb = sprite->bboxBottom;
        const float ox = static_cast<float>(sprite->xOrigin), oy = static_cast<float>(sprite->yOrigin);
        l = image_xscale * (std::min(sl, sr) - ox);
        r = image_xscale * (std::max(sl, sr) - ox + 1);
        t = image_yscale * (std::min(st, sb) - oy);
        b = image_yscale * (std::max(st, sb) - oy + 1);
    }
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
    RefreshBox();
    const float t = PointTolerance();
    if (px >= bbox_right + t || px < bbox_left || py >= bbox_bottom + t || py < bbox_top) return false;
    if (flags & INSTANCE_NEVER_COLLIDES) return false;
    CSprite* sprite = CollisionSprite();
    if (!sprite) return false;
    if (CSkeletonInstance* record = SkeletonShape(this, sprite)) {
        SkeletonCurrentScope current(this);
        SkeletonInstanceUse use(record);
        return record->CollidePoint(image_index, x, y, image_xscale, image_yscale, image_angle, px, py);
    }
    if (sprite->GetCollisionKind() == SPRITE_COLLISION_ROTATED_RECT) {
        OrientedBox box;
        GetOrientedBox(&box);
        if (!box.ContainsPoint(px, py)) return false;
    }
    if (!precise || sprite->GetCollisionKind() != SPRITE_COLLISION_PRECISE) return true;
    return sprite->PreciseCollisionPoint(FrameOf(image_index), Box(), RoundToInt(x), RoundToInt(y),
                                         image_xscale, image_yscale, image_angle, RoundToInt(px),
                                         RoundToInt(py));
}

bool CInstance::CollisionRectangle(float x1, float y1, float x2, float y2, bool precise) {
    RefreshBox();
    const float t = BoxTolerance();
    const float minX = std::min(x1, x2), maxX = std::max(x1, x2), minY = std::min(y1, y2),
                maxY = std::max(y1, y2);
    if (minX >= bbox_right + t || bbox_left > maxX || minY >= bbox_bottom + t || bbox_top > maxY)
        return false;
    if (flags & INSTANCE_NEVER_COLLIDES) return false;
    CSprite* sprite = CollisionSprite();
    if (!sprite) return false;
    if (CSkeletonInstance* record = SkeletonShape(this, sprite)) {
        SkeletonCurrentScope current(this);
        SkeletonInstanceUse use(record);
        return record->CollideRectangle(image_index, x, y, image_xscale, image_yscale, image_angle, x1, y1, x2, y2);
    }
    if (sprite->GetCollisionKind() == SPRITE_COLLISION_ROTATED_RECT) {
        OrientedBox box, rect{{x1, x2, x2, x1}, {y1, y1, y2, y2}};
        GetOrientedBox(&box);
        if (!box.IntersectsBox(rect)) return false;
    }
    if (precise && (flags & INSTANCE_PRECISE_BOX)) {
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
    RefreshBox();
    const float t = PointTolerance();
    const float right = bbox_right + t, bottom = bbox_bottom + t;
    if (std::min(x1, x2) >= right || bbox_left > std::max(x1, x2) || std::min(y1, y2) >= bottom ||
        bbox_top > std::max(y1, y2))
        return false;
    if (flags & INSTANCE_NEVER_COLLIDES) return false;
    if (CSkeletonInstance* record = SkeletonShape(this, CollisionSprite())) {
        SkeletonCurrentScope current(this);
        SkeletonInstanceUse use(record);
        return record->CollideLine(image_index, x, y, image_xscale, image_yscale, image_angle, x1, y1, x2, y2);
    }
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
    return sprite->PreciseCollisionLine(FrameOf(image_index), Box(), RoundToInt(x), RoundToInt(y),
                                        image_xscale, image_yscale, image_angle, RoundToInt(x1),
                                        RoundToInt(y1), RoundToInt(xm), RoundToInt(ym));
}

bool CInstance::CollisionEllipse(float x1, float y1, float x2, float y2, bool precise) {
    RefreshBox();
    const float t = PointTolerance();
    const float minX = std::min(x1, x2), maxX = std::max(x1, x2), minY = std::min(y1, y2),
                maxY = std::max(y1, y2);
    if (minX >= bbox_right + t || bbox_left > maxX || minY >= bbox_bottom + t || bbox_top > maxY)
        return false;
    if (flags & INSTANCE_NEVER_COLLIDES) return false;
    if (CSkeletonInstance* record = SkeletonShape(this, CollisionSprite())) {
        SkeletonCurrentScope current(this);
        SkeletonInstanceUse use(record);
        return record->CollideBox(image_index, x, y, image_xscale, image_yscale, image_angle, {minX, minY, maxX, maxY});
    }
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
    return sprite->PreciseCollisionEllipse(FrameOf(image_index), Box(), RoundToInt(x), RoundToInt(y),
                                           image_xscale, image_yscale, image_angle, el, et, er, eb);
}

bool CInstance::CollisionInstance(CInstance* other, bool refreshBoxes) {
    ProfilerScope section(PROFILER_ENGINE, PROFILE_COLLISION_INSTANCE);
    if (other == this || !other) return false;
    if ((flags & INSTANCE_NEVER_COLLIDES) || (other->flags & INSTANCE_NEVER_COLLIDES)) return false;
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
    CSkeletonInstance* mySkeleton = SkeletonShape(this, mine);
    CSkeletonInstance* theirSkeleton = SkeletonShape(other, theirs);
    if (mySkeleton != nullptr || theirSkeleton != nullptr) {
        SkeletonInstanceUse holdMine(mySkeleton), holdTheirs(theirSkeleton);
        if (mySkeleton != nullptr && theirSkeleton != nullptr) {
            SkeletonCurrentScope current(this);
            return mySkeleton->CollideSkeleton(image_index, x, y, image_xscale, image_yscale, image_angle,
                                               theirSkeleton, other->image_index, other->x, other->y,
                                               other->image_xscale, other->image_yscale, other->image_angle);
        }
        CInstance* skeletal = mySkeleton != nullptr ? this : other;
        CInstance* masked = mySkeleton != nullptr ? other : this;
        CSkeletonInstance* record = mySkeleton != nullptr ? mySkeleton : theirSkeleton;
        SkeletonCurrentScope current(skeletal);
        return record->CollideSpriteMask(skeletal->image_index, skeletal->x, skeletal->y, skeletal->image_xscale,
                                         skeletal->image_yscale, skeletal->image_angle, masked->CollisionSprite(),
                                         {masked->bbox_left, masked->bbox_top, masked->bbox_right, masked->bbox_bottom},
                                         FrameOf(masked->image_index), masked->x, masked->y, masked->image_xscale,
                                         masked->image_yscale, masked->image_angle);
    }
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
