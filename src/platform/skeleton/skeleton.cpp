/*
 * Builds a posable skeleton from shared skeleton data, turns local bone poses into world
 * transforms and places attachment vertices with them. Creation makes one bone and one slot for
 * each data entry and applies the setup pose, but computes no world transforms. After posing,
 * SkSkeleton_UpdateWorldTransform has to run before the world getters or the vertex functions give
 * current results. The data and the skin are only pointed to: they must outlive the skeleton, and
 * disposing of it leaves them alone.
 */
#include "platform/skeleton/skeleton.h"

#include <cmath>

namespace {

constexpr float kDegRad = 3.14159265358979323846f / 180.0f;
constexpr float kRadDeg = 180.0f / 3.14159265358979323846f;
// Shared by all skeletons and read when a root bone is updated, so a change shows only after the
// next world update.
bool g_yDown = false;

template <typename T> T* FindByDataName(const SkVector<T*>& list, const char* name) {
    if (name == nullptr) return nullptr;
    // Walks the list in order and answers the first match, so among equal names the earliest wins.
    for (T* item : list)
        if (item->data->name == name) return item;
    return nullptr;
}

} // namespace

void SkSkeleton_SetYDown(bool yDown) {
    g_yDown = yDown;
}

bool SkSkeleton_IsYDown() {
    return g_yDown;
}

SkSkeleton* SkSkeleton_Create(SkSkeletonData* data) {
    if (data == nullptr) return nullptr;
    SkOwned<SkSkeleton, &SkSkeleton_Dispose> skeleton(SkNew<SkSkeleton>());
    skeleton->data = data;
    skeleton->bones.reserve(data->bones.size());
    for (SkBoneData* boneData : data->bones) {
        SkBone* bone = SkNew<SkBone>();
        bone->data = boneData;
        bone->skeleton = skeleton.get();
        // The parent is looked up among the bones made so far, so the data must list parents
        // before their children, with each index equal to its place in the list.
        bone->parent = boneData->parent != nullptr ? skeleton->bones[static_cast<size_t>(boneData->parent->index)] : nullptr;
        skeleton->bones.push_back(bone);
    }
    skeleton->slots.reserve(data->slots.size());
    for (SkSlotData* slotData : data->slots) {
        SkSlot* slot = SkNew<SkSlot>();
        slot->data = slotData;
        slot->bone = skeleton->bones[static_cast<size_t>(slotData->bone->index)];
        skeleton->slots.push_back(slot);
    }
    // The setup poses come last because they walk the finished bone and slot lists.
    SkSkeleton_SetBonesToSetupPose(skeleton.get());
    SkSkeleton_SetSlotsToSetupPose(skeleton.get());
    return skeleton.release();
}

void SkSkeleton_Dispose(SkSkeleton* skeleton) {
    if (skeleton == nullptr) return;
    for (SkBone* bone : skeleton->bones)
        SkDelete(bone);
    for (SkSlot* slot : skeleton->slots)
        SkDelete(slot);
    SkDelete(skeleton);
}

void SkBone_UpdateWorldTransform(SkBone* bone) {
    // The local matrix has the bone's X axis in its first column (la, lc) and its Y axis in the
    // second (lb, ld). Each axis has its own angle, so shear can bend them away from a right
    // angle. With rotation 90, scale 2 by 3 and no shear, la is 0, lc is 2, lb is -3 and ld is 0.
    const float rotationX = (bone->rotation + bone->shearX) * kDegRad;
    const float rotationY = (bone->rotation + 90 + bone->shearY) * kDegRad;
    const float la = std::cos(rotationX) * bone->scaleX, lb = std::cos(rotationY) * bone->scaleY;
    const float lc = std::sin(rotationX) * bone->scaleX, ld = std::sin(rotationY) * bone->scaleY;
    bone->appliedRotation = bone->rotation;
    const SkBone* parent = bone->parent;
    if (parent == nullptr) {
        const SkSkeleton* skeleton = bone->skeleton;
        // A root bone takes the skeleton's scale and position in place of a parent. With Y down
        // the vertical scale is negated: a bone at y 10 with scale 1 in a skeleton at y 100 lands
        // at 90. Children inherit the flip through their parent's matrix.
        const float sx = skeleton->scaleX, sy = g_yDown ? -skeleton->scaleY : skeleton->scaleY;
        bone->a = la * sx, bone->b = lb * sx;
        bone->c = lc * sy, bone->d = ld * sy;
        bone->worldX = bone->x * sx + skeleton->x;
        bone->worldY = bone->y * sy + skeleton->y;
        return;
    }
    const float pa = parent->a, pb = parent->b, pc = parent->c, pd = parent->d;
    // The local position goes through the parent's matrix: under an unscaled parent turned by 90
    // degrees at the origin, a child at (5, 0) lands at (0, 5). This needs the parent's values
    // from the same update.
    bone->worldX = pa * bone->x + pb * bone->y + parent->worldX;
    bone->worldY = pc * bone->x + pd * bone->y + parent->worldY;
    bone->a = pa * la + pb * lc, bone->b = pa * lb + pb * ld;
    bone->c = pc * la + pd * lc, bone->d = pc * lb + pd * ld;
}

void SkSkeleton_UpdateWorldTransform(SkSkeleton* skeleton) {
    // A single pass is enough because parents stand before their children in the list.
    for (SkBone* bone : skeleton->bones)
        SkBone_UpdateWorldTransform(bone);
}

void SkBone_WorldToLocal(const SkBone* bone, float worldX, float worldY, float* localX, float* localY) {
    const float det = bone->a * bone->d - bone->b * bone->c;
    // A bone scaled to nothing has no inverse; the factor 0 then gives (0, 0) instead of dividing
    // by zero. Otherwise, with a 2, d 4, b and c 0 and the bone at (10, 0), the point (14, 8)
    // becomes (2, 2).
    const float inverse = det != 0 ? 1 / det : 0;
    const float x = worldX - bone->worldX, y = worldY - bone->worldY;
    *localX = (x * bone->d - y * bone->b) * inverse;
    *localY = (y * bone->a - x * bone->c) * inverse;
}

// The angle of the matrix's first column, in -180..180, so full turns are lost. The Y version uses
// the second column: an unturned, unflipped bone gives 0 here and 90 there.
float SkBone_GetWorldRotationX(const SkBone* bone) {
    return std::atan2(bone->c, bone->a) * kRadDeg;
}
float SkBone_GetWorldRotationY(const SkBone* bone) {
    return std::atan2(bone->d, bone->b) * kRadDeg;
}
// The length of the column, so it is not negative even for a mirrored bone; the sign of the scale
// cannot be read back from it.
float SkBone_GetWorldScaleX(const SkBone* bone) {
    return std::sqrt(bone->a * bone->a + bone->c * bone->c);
}
float SkBone_GetWorldScaleY(const SkBone* bone) {
    return std::sqrt(bone->b * bone->b + bone->d * bone->d);
}

void SkSkeleton_SetBonesToSetupPose(SkSkeleton* skeleton) {
    for (SkBone* bone : skeleton->bones) {
        const SkBoneData* data = bone->data;
        bone->x = data->x, bone->y = data->y, bone->rotation = data->rotation;
        bone->scaleX = data->scaleX, bone->scaleY = data->scaleY;
        bone->shearX = data->shearX, bone->shearY = data->shearY;
    }
}

void SkSkeleton_SetSlotsToSetupPose(SkSkeleton* skeleton) {
    // Undoes any reordering by copying the slots in their original order.
    skeleton->drawOrder.assign(skeleton->slots.begin(), skeleton->slots.end());
    for (SkSlot* slot : skeleton->slots) {
        const SkSlotData* data = slot->data;
        slot->color = data->color;
        slot->hasDark = data->hasDark;
        slot->dark = data->dark;
        // The name is looked up in the current skin first, so the result depends on the skin set
        // at the time of the call.
        slot->attachment = data->attachmentName.empty()
                               ? nullptr
                               : SkSkeleton_GetAttachment(skeleton, data->index, data->attachmentName.c_str());
    }
}

SkBone* SkSkeleton_FindBone(const SkSkeleton* skeleton, const char* name) {
    return FindByDataName(skeleton->bones, name);
}

SkSlot* SkSkeleton_FindSlot(const SkSkeleton* skeleton, const char* name) {
    return FindByDataName(skeleton->slots, name);
}

// The current skin wins and the default skin fills in what it lacks; null when neither has the
// name for that slot.
SkAttachment* SkSkeleton_GetAttachment(const SkSkeleton* skeleton, int32_t slotIndex, const char* name) {
    if (name == nullptr) return nullptr;
    if (skeleton->skin != nullptr) {
        SkAttachment* attachment = SkSkin_GetAttachment(skeleton->skin, slotIndex, name);
        if (attachment != nullptr) return attachment;
    }
    return skeleton->data->defaultSkin != nullptr ? SkSkin_GetAttachment(skeleton->data->defaultSkin, slotIndex, name)
                                                  : nullptr;
}

void SkSkeleton_SetSkin(SkSkeleton* skeleton, SkSkin* skin) {
    // Setting the same skin again changes nothing. Setting null clears the skin but leaves the
    // slots showing what they had.
    if (skin == skeleton->skin) return;
    if (skin != nullptr) {
        if (skeleton->skin != nullptr) {
            for (const SkSkinEntry& entry : skeleton->skin->entries) {
                SkSlot* slot = skeleton->slots[static_cast<size_t>(entry.slotIndex)];
                // Only a slot still showing the old skin's attachment is switched, to the one of
                // the same name in the new skin. A slot changed since then, or a name the new skin
                // lacks, keeps what it shows.
                if (slot->attachment == entry.attachment) {
                    SkAttachment* replacement = SkSkin_GetAttachment(skin, entry.slotIndex, entry.name.c_str());
                    if (replacement != nullptr) slot->attachment = replacement;
                }
            }
        } else {
            // With no earlier skin to compare against, slots go by their setup attachment name,
            // whatever they show now.
            for (SkSlot* slot : skeleton->slots) {
                const SkString& name = slot->data->attachmentName;
                if (name.empty()) continue;
                SkAttachment* attachment = SkSkin_GetAttachment(skin, slot->data->index, name.c_str());
                if (attachment != nullptr) slot->attachment = attachment;
            }
        }
    }
    skeleton->skin = skin;
}

bool SkSkeleton_SetSkinByName(SkSkeleton* skeleton, const char* name) {
    SkSkin* skin = SkSkeletonData_FindSkin(skeleton->data, name);
    if (skin == nullptr) return false;
    SkSkeleton_SetSkin(skeleton, skin);
    return true;
}

void SkRegion_ComputeWorldVertices(const SkRegionAttachment* region, const SkBone* bone, float* out, int32_t offset,
                                   int32_t stride) {
    // Holds the four corners as x, y pairs in the bone's space, unlike the offset argument, which
    // is a position in out. With offset 0 and stride 8 the corners go to 0, 8, 16 and 24, each
    // followed by its y; the floats between are left for the caller.
    const float* o = region->offset;
    for (int i = 0; i < 4; ++i) {
        const float ox = o[i * 2], oy = o[i * 2 + 1];
        out[offset] = ox * bone->a + oy * bone->b + bone->worldX;
        out[offset + 1] = ox * bone->c + oy * bone->d + bone->worldY;
        offset += stride;
    }
}

void SkVertex_ComputeWorldVertices(const SkVertexAttachment* attachment, const SkSlot* slot, int32_t start,
                                   int32_t count, float* out, int32_t offset, int32_t stride) {
    const SkBone* bone = slot->bone;
    const float* vertices = attachment->vertices.data();
    // Both start and count are in floats, not vertices: a count of 8 is four vertices. The loop
    // also stops at the end of the attachment's data, so a count that is too large writes fewer
    // vertices.
    const int32_t end = start + count;
    const int32_t size = static_cast<int32_t>(attachment->vertices.size());
    for (int32_t v = start; v < end && v + 1 < size; v += 2) {
        const float vx = vertices[v], vy = vertices[v + 1];
        out[offset] = vx * bone->a + vy * bone->b + bone->worldX;
        out[offset + 1] = vx * bone->c + vy * bone->d + bone->worldY;
        offset += stride;
    }
}
