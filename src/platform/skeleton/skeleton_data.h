// The setup data of a skeleton, as the JSON reader makes it: bones, slots, skins with their
// attachments, events and animations. Shared by every skeleton made from it; freed with
// SkSkeletonData_Dispose.
#pragma once

#include "platform/skeleton/skeleton_alloc.h"
#include "platform/skeleton/skeleton_atlas.h"

#include <cstdint>

struct SkColor {
    float r = 1, g = 1, b = 1, a = 1;
};

enum class SkBlendMode : int32_t { Normal = 0, Additive = 1, Multiply = 2, Screen = 3 };

struct SkBoneData {
    int32_t index = 0;
    SkString name;
    SkBoneData* parent = nullptr;
    float length = 0, x = 0, y = 0, rotation = 0;
    float scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    int32_t inherit = 0; // 0: the parent's whole transform (the only kind the reader accepts)
};

struct SkSlotData {
    int32_t index = 0;
    SkString name;
    SkBoneData* bone = nullptr;
    SkColor color;
    bool hasDark = false;
    SkColor dark{0, 0, 0, 1};
    SkString attachmentName; // "" for none
    SkBlendMode blendMode = SkBlendMode::Normal;
};

enum class SkAttachmentType : int32_t { Region, BoundingBox, Mesh, Path, Point, Clipping };

struct SkAttachment {
    explicit SkAttachment(SkAttachmentType kind) : type(kind) {}
    virtual ~SkAttachment() = default;
    SkAttachmentType type;
    SkString name;
};

// A textured rectangle placed relative to its bone. offset holds its four corners (bottom left, top
// left, top right, bottom right) in bone space once SkRegion_UpdateOffset has run; uvs the texture
// coordinates of those corners.
struct SkRegionAttachment : SkAttachment {
    SkRegionAttachment() : SkAttachment(SkAttachmentType::Region) {}
    SkString path;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 32, height = 32;
    SkColor color;
    SkAtlasRegion* region = nullptr;
    float offset[8] = {};
    float uvs[8] = {};
};

// Vertex lists in bone space (x, y pairs; the unweighted form only).
struct SkVertexAttachment : SkAttachment {
    using SkAttachment::SkAttachment;
    SkVector<float> vertices;
    int32_t worldVerticesLength = 0; // floats
};

struct SkMeshAttachment : SkVertexAttachment {
    SkMeshAttachment() : SkVertexAttachment(SkAttachmentType::Mesh) {}
    SkString path;
    SkColor color;
    SkAtlasRegion* region = nullptr;
    SkVector<float> regionUVs; // 0..1 within the region
    SkVector<float> uvs;       // on the page
    SkVector<uint16_t> triangles;
    int32_t hullLength = 0;    // two for each of the hull's vertices, the mesh's first ones
};

struct SkBoundingBoxAttachment : SkVertexAttachment {
    SkBoundingBoxAttachment() : SkVertexAttachment(SkAttachmentType::BoundingBox) {}
};

struct SkClippingAttachment : SkVertexAttachment {
    SkClippingAttachment() : SkVertexAttachment(SkAttachmentType::Clipping) {}
    SkSlotData* endSlot = nullptr;
};

struct SkPathAttachment : SkVertexAttachment {
    SkPathAttachment() : SkVertexAttachment(SkAttachmentType::Path) {}
    SkVector<float> lengths;
    bool closed = false, constantSpeed = true;
};

struct SkPointAttachment : SkAttachment {
    SkPointAttachment() : SkAttachment(SkAttachmentType::Point) {}
    float x = 0, y = 0, rotation = 0;
};

// Texture coordinates of a region attachment from its region, and its corners in bone space.
void SkRegion_UpdateOffset(SkRegionAttachment* region);
void SkRegion_UpdateUVs(SkRegionAttachment* region);
void SkMesh_UpdateUVs(SkMeshAttachment* mesh);
void SkAttachment_Dispose(SkAttachment* attachment);

// A skin: attachments by (slot index, name), in the order they were added. The skin owns them unless
// it was filled from another skin (SkSkin_AddSkin), whose attachments it then shares.
struct SkSkinEntry {
    int32_t slotIndex;
    SkString name;
    SkAttachment* attachment;
};
struct SkSkin {
    SkString name;
    SkVector<SkSkinEntry> entries;
    bool ownsAttachments = true;
};
SkSkin* SkSkin_Create(const char* name);
// Adds or replaces the entry (slot, name).
void SkSkin_SetAttachment(SkSkin* skin, int32_t slotIndex, const char* name, SkAttachment* attachment);
SkAttachment* SkSkin_GetAttachment(const SkSkin* skin, int32_t slotIndex, const char* name);
// Every entry of other, shared (the attachments stay other's).
void SkSkin_AddSkin(SkSkin* skin, const SkSkin* other);
void SkSkin_Dispose(SkSkin* skin);

struct SkEventData {
    SkString name;
    int32_t intValue = 0;
    float floatValue = 0;
    SkString stringValue;
};

struct SkEvent {
    const SkEventData* data = nullptr;
    float time = 0;
    int32_t intValue = 0;
    float floatValue = 0;
    SkString stringValue;
    bool hasString = false;
};

enum class SkTimelineType : int32_t { Rotate, Translate, Scale, Attachment, Color, Event };

// One keyed property: frame times, and per frame its values (values per frame by type: rotate 1,
// translate and scale 2, colour 4, attachment and event none) and whether it steps to the next key.
struct SkTimeline {
    SkTimelineType type = SkTimelineType::Rotate;
    int32_t target = 0; // bone or slot index
    SkVector<float> times;
    SkVector<float> values;
    SkVector<uint8_t> stepped;
    SkVector<SkString> names;   // attachment keys ("" clears)
    SkVector<SkEvent*> events;  // event keys
};

struct SkAnimation {
    SkString name;
    SkVector<SkTimeline*> timelines;
    float duration = 0;
};
SkAnimation* SkAnimation_Create(const char* name);
void SkAnimation_Dispose(SkAnimation* animation);

struct SkSkeletonData {
    SkVector<SkBoneData*> bones;
    SkVector<SkSlotData*> slots;
    SkVector<SkSkin*> skins;
    SkSkin* defaultSkin = nullptr;
    SkVector<SkEventData*> events;
    SkVector<SkAnimation*> animations;
    float x = 0, y = 0, width = 0, height = 0;
};
SkBoneData* SkSkeletonData_FindBone(const SkSkeletonData* data, const char* name);
SkSlotData* SkSkeletonData_FindSlot(const SkSkeletonData* data, const char* name);
SkSkin* SkSkeletonData_FindSkin(const SkSkeletonData* data, const char* name);
SkEventData* SkSkeletonData_FindEvent(const SkSkeletonData* data, const char* name);
SkAnimation* SkSkeletonData_FindAnimation(const SkSkeletonData* data, const char* name);
void SkSkeletonData_Dispose(SkSkeletonData* data);
