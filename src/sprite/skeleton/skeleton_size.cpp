// The size of a skeleton sprite made from files: the bounds of what its attachments cover.
#include "base/numbers/math_util.h"
#include "platform/skeleton/skeleton.h"
#include "sprite/skeleton/skeleton_instance.h"
#include "sprite/sprite.h"

#include <cmath>
#include <vector>

namespace {

constexpr float kNoBound = 2147483648.0f;

// Takes a finite point into the bounds; answers whether it moved one of them.
bool Widen(SkeletonBoundsRect* bounds, float x, float y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    bool widened = false;
    if (x < bounds->left) bounds->left = std::trunc(x), widened = true;
    if (x > bounds->right) bounds->right = std::trunc(x), widened = true;
    if (y < bounds->top) bounds->top = std::trunc(y), widened = true;
    if (y > bounds->bottom) bounds->bottom = std::trunc(y), widened = true;
    return widened;
}

// Coordinates from files may lie far apart: the size is held to the integers.
bool SizeOf(const SkSkeleton* skeleton, int32_t* width, int32_t* height) {
    SkeletonBoundsRect bounds;
    if (!CSprite::ComputeSkeletonBounds(skeleton, &bounds)) return false;
    *width = Math_DoubleToInt32(double{bounds.right} - bounds.left + 0.5);
    *height = Math_DoubleToInt32(double{bounds.bottom} - bounds.top + 0.5);
    return true;
}

} // namespace

bool CSprite::ComputeSkeletonBounds(const SkSkeleton* skeleton, SkeletonBoundsRect* bounds) {
    bounds->left = bounds->top = kNoBound;
    bounds->right = bounds->bottom = -kNoBound;
    bool seen = false;
    std::vector<float> world;
    for (const SkSlot* slot : skeleton->slots) {
        const SkAttachment* attachment = slot->attachment;
        if (attachment == nullptr) continue;
        if (attachment->type == SkAttachmentType::Region) {
            world.resize(8);
            SkRegion_ComputeWorldVertices(static_cast<const SkRegionAttachment*>(attachment), slot->bone,
                                          world.data(), 0, 2);
        } else if (attachment->type == SkAttachmentType::Mesh) {
            const auto* mesh = static_cast<const SkMeshAttachment*>(attachment);
            world.resize(static_cast<size_t>(mesh->worldVerticesLength));
            SkVertex_ComputeWorldVertices(mesh, slot, 0, mesh->worldVerticesLength, world.data(), 0, 2);
        } else {
            continue;
        }
        // An attachment counts once one of its points widened the bounds: one without points, or
        // with none finite, leaves them as they are.
        for (size_t p = 0; p + 1 < world.size(); p += 2)
            seen = Widen(bounds, world[p], world[p + 1]) || seen;
    }
    return seen;
}

bool CSprite::SizeFromSkeleton(SkSkeleton* skeleton, int32_t* width, int32_t* height) {
    SkSkeleton_UpdateWorldTransform(skeleton);
    if (SizeOf(skeleton, width, height)) return true;
    for (SkSkin* skin : skeleton->data->skins) {
        SkSkeleton_SetSkin(skeleton, skin);
        SkSkeleton_UpdateWorldTransform(skeleton);
        if (SizeOf(skeleton, width, height)) return true;
    }
    return false;
}
