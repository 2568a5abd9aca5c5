/*
 * Creates, searches and frees the setup data of skeletons, and derives the corners and texture
 * coordinates of attachments from their atlas regions. The derived values are stored in the
 * attachment, so the update functions have to run again after its size, placement or region
 * changes. Skins free their attachments only while ownsAttachments is set. SkSkeletonData_Dispose
 * frees everything its lists hold, so nothing may still use the data by then.
 */
#include "platform/skeleton/skeleton_data.h"

#include <cmath>

namespace {

constexpr float kDegRad = 3.14159265358979323846f / 180.0f;

// Linear search in list order: the first of several equal names wins, and a null name finds
// nothing.
template <typename T> T* FindNamed(const SkVector<T*>& list, const char* name) {
    if (name == nullptr) return nullptr;
    for (T* item : list)
        if (item->name == name) return item;
    return nullptr;
}

} // namespace

// The attachment's size describes the untrimmed image, while the region may be only the part left
// after trimming, so the corners are moved in by the trimmed border.
void SkRegion_UpdateOffset(SkRegionAttachment* attachment) {
    const SkAtlasRegion* region = attachment->region;
    // Without a usable original size the attachment's own width is taken, which leaves scaleX as
    // the whole scale.
    const float originalWidth = region != nullptr && region->originalWidth > 0 ? float(region->originalWidth) : attachment->width;
    const float originalHeight = region != nullptr && region->originalHeight > 0 ? float(region->originalHeight) : attachment->height;
    const float regionWidth = region != nullptr ? float(region->width) : attachment->width;
    const float regionHeight = region != nullptr ? float(region->height) : attachment->height;
    const float offsetX = region != nullptr ? region->offsetX : 0, offsetY = region != nullptr ? region->offsetY : 0;
    const float regionScaleX = attachment->width / originalWidth * attachment->scaleX;
    const float regionScaleY = attachment->height / originalHeight * attachment->scaleY;
    // Width 100, original width 50, region width 40, offset 5 and scale 1 give a region scale of
    // 2, so localX is -50 + 10 = -40 and localX2 is -40 + 80 = 40.
    const float localX = -attachment->width / 2 * attachment->scaleX + offsetX * regionScaleX;
    const float localY = -attachment->height / 2 * attachment->scaleY + offsetY * regionScaleY;
    const float localX2 = localX + regionWidth * regionScaleX;
    const float localY2 = localY + regionHeight * regionScaleY;
    // The corners turn around the attachment's own origin first and are then moved by x and y. At
    // 90 degrees the corner (-40, -10) becomes (10, -40) before the move.
    const float c = std::cos(attachment->rotation * kDegRad), s = std::sin(attachment->rotation * kDegRad);
    const float x = attachment->x, y = attachment->y;
    float* o = attachment->offset;
    o[0] = localX * c - localY * s + x, o[1] = localY * c + localX * s + y;   // bottom left
    o[2] = localX * c - localY2 * s + x, o[3] = localY2 * c + localX * s + y; // top left
    o[4] = localX2 * c - localY2 * s + x, o[5] = localY2 * c + localX2 * s + y; // top right
    o[6] = localX2 * c - localY * s + x, o[7] = localY * c + localX2 * s + y;  // bottom right
}

void SkRegion_UpdateUVs(SkRegionAttachment* attachment) {
    const SkAtlasRegion* r = attachment->region;
    const float u = r != nullptr ? r->u : 0, v = r != nullptr ? r->v : 0;
    const float u2 = r != nullptr ? r->u2 : 1, v2 = r != nullptr ? r->v2 : 1;
    // Same corner order as offset; the bottom corners take v2, the region's lower edge on the
    // page.
    const float uvs[8] = {u, v2, u, v, u2, v, u2, v2};
    for (int i = 0; i < 8; ++i)
        attachment->uvs[i] = uvs[i];
}

// regionUVs stays untouched, so this can run again for another region.
void SkMesh_UpdateUVs(SkMeshAttachment* mesh) {
    const SkAtlasRegion* r = mesh->region;
    const float u = r != nullptr ? r->u : 0, v = r != nullptr ? r->v : 0;
    // Without a region the coordinates are copied as they are. With u 0.25 and u2 0.375, a mesh
    // coordinate of 0.5 becomes 0.3125.
    const float w = r != nullptr ? r->u2 - r->u : 1, h = r != nullptr ? r->v2 - r->v : 1;
    mesh->uvs.resize(mesh->regionUVs.size());
    for (size_t i = 0; i + 1 < mesh->regionUVs.size(); i += 2) {
        mesh->uvs[i] = u + mesh->regionUVs[i] * w;
        mesh->uvs[i + 1] = v + mesh->regionUVs[i + 1] * h;
    }
}

// The pointer has the base type, so freeing a derived attachment relies on the virtual destructor.
void SkAttachment_Dispose(SkAttachment* attachment) {
    SkDelete(attachment);
}

SkSkin* SkSkin_Create(const char* name) {
    // The owner frees the skin if copying the name is refused.
    SkOwned<SkSkin> skin(SkNew<SkSkin>());
    skin->name = name != nullptr ? name : "";
    return skin.release();
}

void SkSkin_SetAttachment(SkSkin* skin, int32_t slotIndex, const char* name, SkAttachment* attachment) {
    for (SkSkinEntry& entry : skin->entries)
        if (entry.slotIndex == slotIndex && entry.name == name) {
            // Setting the same attachment again must not free it, as the entry goes on using it.
            // An owning skin frees per entry, so one attachment must not sit in two of its
            // entries.
            if (skin->ownsAttachments && entry.attachment != attachment) SkAttachment_Dispose(entry.attachment);
            entry.attachment = attachment;
            return;
        }
    skin->entries.push_back(SkSkinEntry{slotIndex, SkString(name), attachment});
}

// Looks in this skin only; there is no fallback to the default skin.
SkAttachment* SkSkin_GetAttachment(const SkSkin* skin, int32_t slotIndex, const char* name) {
    if (skin == nullptr || name == nullptr) return nullptr;
    for (const SkSkinEntry& entry : skin->entries)
        if (entry.slotIndex == slotIndex && entry.name == name) return entry.attachment;
    return nullptr;
}

void SkSkin_AddSkin(SkSkin* skin, const SkSkin* other) {
    // Cleared before the first entry is shared, so the skin never frees attachments of other,
    // neither on replacing nor at disposal. The flag covers the whole skin, including entries
    // added earlier. The other skin has to outlive the use of these entries.
    skin->ownsAttachments = false;
    for (const SkSkinEntry& entry : other->entries)
        SkSkin_SetAttachment(skin, entry.slotIndex, entry.name.c_str(), entry.attachment);
}

void SkSkin_Dispose(SkSkin* skin) {
    if (skin == nullptr) return;
    if (skin->ownsAttachments)
        for (SkSkinEntry& entry : skin->entries)
            SkAttachment_Dispose(entry.attachment);
    SkDelete(skin);
}

SkAnimation* SkAnimation_Create(const char* name) {
    SkOwned<SkAnimation> animation(SkNew<SkAnimation>());
    animation->name = name != nullptr ? name : "";
    return animation.release();
}

void SkAnimation_Dispose(SkAnimation* animation) {
    if (animation == nullptr) return;
    for (SkTimeline* timeline : animation->timelines) {
        // Events belong to their timeline, but the SkEventData they point at belongs to the
        // skeleton data and is not freed here.
        for (SkEvent* event : timeline->events)
            SkDelete(event);
        SkDelete(timeline);
    }
    SkDelete(animation);
}

SkBoneData* SkSkeletonData_FindBone(const SkSkeletonData* data, const char* name) {
    return data != nullptr ? FindNamed(data->bones, name) : nullptr;
}
SkSlotData* SkSkeletonData_FindSlot(const SkSkeletonData* data, const char* name) {
    return data != nullptr ? FindNamed(data->slots, name) : nullptr;
}
SkSkin* SkSkeletonData_FindSkin(const SkSkeletonData* data, const char* name) {
    return data != nullptr ? FindNamed(data->skins, name) : nullptr;
}
SkEventData* SkSkeletonData_FindEvent(const SkSkeletonData* data, const char* name) {
    return data != nullptr ? FindNamed(data->events, name) : nullptr;
}
SkAnimation* SkSkeletonData_FindAnimation(const SkSkeletonData* data, const char* name) {
    return data != nullptr ? FindNamed(data->animations, name) : nullptr;
}

// defaultSkin is not freed separately; it is freed only as a member of skins. Skins that share
// attachments may come in any order, since each one checks its own flag.
void SkSkeletonData_Dispose(SkSkeletonData* data) {
    if (data == nullptr) return;
    for (SkAnimation* animation : data->animations)
        SkAnimation_Dispose(animation);
    for (SkSkin* skin : data->skins)
        SkSkin_Dispose(skin);
    for (SkEventData* event : data->events)
        SkDelete(event);
    for (SkSlotData* slot : data->slots)
        SkDelete(slot);
    for (SkBoneData* bone : data->bones)
        SkDelete(bone);
    SkDelete(data);
}
