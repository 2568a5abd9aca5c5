// A posed skeleton made from skeleton data: its bones with local and world transforms, its slots with
// colour and attachment, the draw order and the skin shown.
//
// World transforms: each bone's 2x2 matrix (a b / c d) and position; a child takes its parent's whole
// transform. With the y-down convention on (SkSkeleton_SetYDown) the root's y axis is flipped, so
// that positive y and counter-clockwise rotation in the data appear upwards and counter-clockwise on a
// screen whose y grows downwards.
#pragma once

#include "platform/skeleton/skeleton_data.h"

struct SkSkeleton;

struct SkBone {
    SkBoneData* data = nullptr;
    SkSkeleton* skeleton = nullptr;
    SkBone* parent = nullptr;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    float appliedRotation = 0;
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
};

struct SkSlot {
    SkSlotData* data = nullptr;
    SkBone* bone = nullptr;
    SkColor color;
    bool hasDark = false;
    SkColor dark;
    SkAttachment* attachment = nullptr;
};

struct SkSkeleton {
    SkSkeletonData* data = nullptr;
    SkVector<SkBone*> bones; // data order: a parent always before its children
    SkVector<SkSlot*> slots;
    SkVector<SkSlot*> drawOrder;
    SkSkin* skin = nullptr;
    SkColor color;
    float x = 0, y = 0, scaleX = 1, scaleY = 1;
};

void SkSkeleton_SetYDown(bool yDown);
bool SkSkeleton_IsYDown();

// A skeleton at the setup pose of the data, without skin; null for null data.
[[nodiscard]] SkSkeleton* SkSkeleton_Create(SkSkeletonData* data);
void SkSkeleton_Dispose(SkSkeleton* skeleton);
void SkSkeleton_UpdateWorldTransform(SkSkeleton* skeleton);
void SkSkeleton_SetBonesToSetupPose(SkSkeleton* skeleton);
// Colours and setup attachments of every slot, and the data's draw order.
void SkSkeleton_SetSlotsToSetupPose(SkSkeleton* skeleton);
SkBone* SkSkeleton_FindBone(const SkSkeleton* skeleton, const char* name);
SkSlot* SkSkeleton_FindSlot(const SkSkeleton* skeleton, const char* name);
// The attachment of that name for the slot: from the skin, else from the data's default skin.
SkAttachment* SkSkeleton_GetAttachment(const SkSkeleton* skeleton, int32_t slotIndex, const char* name);
// Shows a skin (null for none). Without a previous skin the slots take their setup attachments from it;
// with one, each slot showing an attachment of the old skin takes the new skin's attachment of that name.
void SkSkeleton_SetSkin(SkSkeleton* skeleton, SkSkin* skin);
// False when the data has no skin of that name.
bool SkSkeleton_SetSkinByName(SkSkeleton* skeleton, const char* name);

// The bone's world transform from its local one (its parent's world transform already up to date).
void SkBone_UpdateWorldTransform(SkBone* bone);
// A world point in the bone's own space.
void SkBone_WorldToLocal(const SkBone* bone, float worldX, float worldY, float* localX, float* localY);
// World rotation and scale of the bone's x and y axes (degrees).
float SkBone_GetWorldRotationX(const SkBone* bone);
float SkBone_GetWorldRotationY(const SkBone* bone);
float SkBone_GetWorldScaleX(const SkBone* bone);
float SkBone_GetWorldScaleY(const SkBone* bone);

// World vertices (x, y pairs at the given stride in floats) of attachments on a slot's bone.
void SkRegion_ComputeWorldVertices(const SkRegionAttachment* region, const SkBone* bone, float* out, int32_t offset,
                                   int32_t stride);
// count floats of the vertex attachment from its float start.
void SkVertex_ComputeWorldVertices(const SkVertexAttachment* attachment, const SkSlot* slot, int32_t start,
                                   int32_t count, float* out, int32_t offset, int32_t stride);
