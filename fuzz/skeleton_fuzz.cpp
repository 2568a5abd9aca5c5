// The skeleton kit over any bytes: the input is an atlas text, a NUL, and a JSON skeleton text. Both
// readers must accept or refuse every input without a crash, a hang or a leak; a skeleton that reads
// is then posed through each animation (mixing between them), its attachments computed as a draw
// would into a stub batch (clipped where it says), and its bounds queried.
#include "platform/skeleton/skeleton_animation.h"
#include "platform/skeleton/skeleton_bounds.h"
#include "platform/skeleton/skeleton_clipper.h"
#include "platform/skeleton/skeleton_json.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

volatile float s_sink = 0;

// The triangles of every visible region and mesh, as a draw writes them.
void DrawIntoStub(SkSkeleton* skeleton, SkClipper* clipper) {
    static const uint16_t kQuad[6] = {0, 1, 2, 2, 3, 0};
    std::vector<float> world;
    float sum = 0;
    for (SkSlot* slot : skeleton->drawOrder) {
        SkAttachment* attachment = slot->attachment;
        if (attachment == nullptr) continue;
        const float* uvs = nullptr;
        const uint16_t* indices = nullptr;
        int32_t count = 0;
        if (attachment->type == SkAttachmentType::Region) {
            auto* region = static_cast<SkRegionAttachment*>(attachment);
            world.resize(8);
            SkRegion_ComputeWorldVertices(region, slot->bone, world.data(), 0, 2);
            uvs = region->uvs, indices = kQuad, count = 6;
        } else if (attachment->type == SkAttachmentType::Mesh) {
            auto* mesh = static_cast<SkMeshAttachment*>(attachment);
            world.resize(static_cast<size_t>(mesh->worldVerticesLength));
            SkVertex_ComputeWorldVertices(mesh, slot, 0, mesh->worldVerticesLength, world.data(), 0, 2);
            uvs = mesh->uvs.data(), indices = mesh->triangles.data(), count = static_cast<int32_t>(mesh->triangles.size());
        } else if (attachment->type == SkAttachmentType::Clipping) {
            SkClipper_ClipStart(clipper, slot, static_cast<SkClippingAttachment*>(attachment));
            continue;
        }
        const float* positions = world.data();
        if (count > 0 && SkClipper_IsClipping(clipper)) {
            SkClipper_ClipTriangles(clipper, positions, indices, count, uvs);
            positions = clipper->clippedVertices.data(), uvs = clipper->clippedUVs.data();
            indices = clipper->clippedTriangles.data(), count = static_cast<int32_t>(clipper->clippedTriangles.size());
        }
        for (int32_t i = 0; i < count; ++i)
            sum += positions[indices[i] * 2] + positions[indices[i] * 2 + 1] + uvs[indices[i] * 2];
        SkClipper_ClipEndSlot(clipper, slot);
    }
    SkClipper_ClipEnd(clipper);
    s_sink = s_sink + sum;
}

void Pose(SkSkeletonData* data) {
    SkSkeleton* skeleton = SkSkeleton_Create(data);
    SkAnimationStateData* mixes = SkAnimationStateData_Create(data);
    mixes->defaultMix = 0.1f;
    SkAnimationState* state = SkAnimationState_Create(mixes);
    SkBounds* bounds = SkBounds_Create();
    SkClipper* clipper = SkClipper_Create();
    if (!data->skins.empty()) SkSkeleton_SetSkin(skeleton, data->skins.back());
    SkSkeleton_SetSlotsToSetupPose(skeleton);
    skeleton->x = 10, skeleton->y = 20, skeleton->scaleX = -1.5f;
    for (size_t i = 0; i < data->animations.size() && i < 8; ++i) {
        SkAnimationState_SetAnimation(state, 0, data->animations[i], i % 2 == 0);
        for (int step = 0; step < 4; ++step) {
            SkAnimationState_Update(state, 0.07f + 0.3f * static_cast<float>(step));
            SkAnimationState_Apply(state, skeleton);
            SkSkeleton_UpdateWorldTransform(skeleton);
            SkBounds_Update(bounds, skeleton, true);
            s_sink = s_sink + (SkBounds_ContainsPoint(bounds, 1, 2) != nullptr ? 1.0f : 0.0f);
            s_sink = s_sink + (SkBounds_IntersectsSegment(bounds, -50, -50, 50, 50) != nullptr ? 1.0f : 0.0f);
            DrawIntoStub(skeleton, clipper);
        }
    }
    SkAnimationState_SetEmptyAnimation(state, 0, 0.2f);
    SkAnimationState_Update(state, 0.1f);
    SkAnimationState_Apply(state, skeleton);
    SkClipper_Dispose(clipper);
    SkBounds_Dispose(bounds);
    SkAnimationState_Dispose(state);
    SkAnimationStateData_Dispose(mixes);
    SkSkeleton_Dispose(skeleton);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const char* text = reinterpret_cast<const char*>(bytes);
    const void* nul = std::memchr(bytes, 0, size);
    const size_t atlasLength = nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - bytes) : size;
    SkAtlas* atlas = SkAtlas_Create(text, static_cast<int32_t>(atlasLength), "", nullptr);
    if (atlas == nullptr) return 0;
    SkSkeletonJson* json = SkSkeletonJson_Create(atlas);
    const size_t jsonStart = atlasLength < size ? atlasLength + 1 : size;
    SkSkeletonData* data = SkSkeletonJson_ReadData(json, text + jsonStart, size - jsonStart);
    if (data != nullptr) Pose(data);
    SkSkeletonData_Dispose(data);
    SkSkeletonJson_Dispose(json);
    SkAtlas_Dispose(atlas);
    return 0;
}
