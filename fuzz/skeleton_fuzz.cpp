// The skeleton readers over any bytes: the input is an atlas text, a NUL, and a JSON skeleton text. They
// go, scrambled as a data file stores them, through the skeleton sprite's block reader with one atlas
// page on a texture of its own; both readers must accept or refuse every input without a crash, a hang
// or a leak. A skeleton that reads is drawn as the sprite draws it: each animation at several times
// (mixing from the last one drawn), each skin, and the collision bounds, into the batcher without a
// device, whose batches are read vertex by vertex; its kit bounds are queried along the way. It is then
// used as an instance's skeleton is: each animation set and posed at several frames for a stand-in
// instance, whose animation events reach the engine's side as maps of every field; each pose collided
// with a point, a line, a rectangle, an ellipse and another instance of the same skeleton; its bounding
// boxes, slots under a point and the bounds of every box read.
#include "fuzz_batch_reader.h"
#include "base/console/console.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_page_entry.h"
#include "platform/skeleton/skeleton_animation.h"
#include "platform/skeleton/skeleton_bounds.h"
#include "sprite/skeleton/skeleton_hooks.h"
#include "sprite/skeleton/skeleton_instance.h"
#include "sprite/skeleton/skeleton_link.h"
#include "sprite/skeleton/skeleton_sprite.h"
#include "sprite/skeleton/skeleton_text.h"
#include "sprite/sprite_hooks.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kMaxAnimations = 8, kMaxSkins = 4;

volatile uint32_t s_sink = 0;
TexturePageEntry s_page{};
TexturePageEntry* s_frames[1] = {&s_page};
// The one page record: 16 x 16, its word 0.
const uint32_t kPageRecord[3] = {16, 16, 0};

// The kit's own bounds of the setup pose and of the first animation part-way.
void QueryBounds(const CSkeletonSprite* record) {
    SkSkeleton* skeleton = SkSkeleton_Create(record->data);
    SkBounds* bounds = SkBounds_Create();
    if (!record->data->animations.empty()) {
        SkAnimationStateData* mixes = SkAnimationStateData_Create(record->data);
        SkAnimationState* state = SkAnimationState_Create(mixes);
        SkAnimationState_SetAnimation(state, 0, record->data->animations[0], true);
        SkAnimationState_Update(state, 0.37f);
        SkAnimationState_Apply(state, skeleton);
        SkAnimationState_Dispose(state);
        SkAnimationStateData_Dispose(mixes);
    }
    SkSkeleton_UpdateWorldTransform(skeleton);
    SkBounds_Update(bounds, skeleton, true);
    s_sink = s_sink + (SkBounds_ContainsPoint(bounds, 1, 2) != nullptr ? 1 : 0);
    s_sink = s_sink + (SkBounds_IntersectsSegment(bounds, -50, -50, 50, 50) != nullptr ? 1 : 0);
    SkBounds_Dispose(bounds);
    SkSkeleton_Dispose(skeleton);
}

// An animation event's map: every field read (the float only when finite, as a map keeps it).
int32_t NewEventMap(const char* name, int32_t track, int32_t integer, float real, const char* text,
                    uint64_t* serial) {
    s_sink = s_sink + static_cast<uint32_t>(std::strlen(name) + std::strlen(text)) + static_cast<uint32_t>(track) +
             static_cast<uint32_t>(integer) + (std::isfinite(real) ? 1u : 0u);
    *serial = 1;
    return 0;
}

// Poses two instances of the skeleton through every animation and tests them against shapes and each
// other, as the collision built-ins do.
void PoseAndCollide(const CSkeletonSprite* record) {
    static char standIn;
    auto* instance = reinterpret_cast<QXObjectBase*>(&standIn);
    SkeletonCurrentScope current(instance);
    CSkeletonInstance a(record), b(record);
    const auto& animations = record->data->animations;
    for (size_t i = 0; i < animations.size() && i < kMaxAnimations; ++i) {
        a.SetAnimation(animations[i]->name.c_str(), true, instance);
        b.SetAnimationExt(animations[i]->name.c_str(), 1, false, nullptr);
        for (const float frame : {0.0f, 1.0f, 7.5f, 40.0f}) {
            if (!a.Update(frame, 10, 20, 1.5f, -1, 30, instance, nullptr)) return;
            SkeletonBoundsRect box;
            if (a.GetBoundingBox(&box, frame, 10, 20, 1.5f, -1, 30)) a.GetMinMax(&box);
            a.CollidePoint(frame, 10, 20, 1.5f, -1, 30, 12, 18);
            a.CollideLine(frame, 10, 20, 1.5f, -1, 30, -100, -100, 100, 100);
            a.CollideRectangle(frame, 10, 20, 1.5f, -1, 30, 0, 0, 32, 32);
            a.CollideBox(frame, 10, 20, 1.5f, -1, 30, SkeletonBoundsRect{-5, -5, 15, 25});
            a.CollideSkeleton(frame, 10, 20, 1.5f, -1, 30, &b, frame * 2, 14, 18, 1, 1, 0);
        }
    }
    for (int32_t i = 0; i < a.GetNumBounds(); ++i) {
        const char* name = nullptr;
        SkVector<float> points;
        if (a.GetBounds(i, &name, &points)) s_sink = s_sink + static_cast<uint32_t>(std::strlen(name) + points.size());
    }
    SkVector<SkString> names;
    CSkeletonInstance::FindSlot(record, instance, nullptr, nullptr, 3, 10, 20, 1, 1, 0, 12, 18, &names);
}

void Draw(const CSkeletonSprite* record) {
    const SkSkeletonData* data = record->data;
    for (size_t i = 0; i < data->animations.size() && i < kMaxAnimations; ++i)
        for (const float time : {0.0f, 0.3f, 1.7f})
            CSkeletonInstance::DrawTime(record, data->animations[i]->name.c_str(), nullptr, time, 10, 20, -1.5f,
                                        1, 30, 0xFF8040, 0.75f);
    for (size_t i = 0; i < data->skins.size() && i < kMaxSkins; ++i)
        CSkeletonInstance::DrawFull(record, nullptr, data->skins[i]->name.c_str(), 2, 5, 5, 1, 1, 0, 0xFFFFFF, 1,
                                    nullptr);
    CSkeletonInstance::DrawCollision(record, nullptr, 1, 0, 0, 2, 2, 45, 0xFFFFFF, nullptr);
    GR_Batch_Flush();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    DebugConsole().SetAvailable(false);
    ReleaseConsole().SetAvailable(false);
    GR_Batch_SetObserver(FuzzBatch_Read);
    Skeleton_InstallSpriteHooks();
    g_SkeletonLink.performOtherEvent = [](QXObjectBase*, int32_t) {};
    g_SkeletonLink.newEventMap = NewEventMap;
    g_SkeletonLink.destroyMap = [](int32_t, uint64_t) {};
    std::vector<uint8_t> pixels(16 * 16 * 4, 0xFF);
    const int texture = GR_Texture_CreateFromRGBA(16, 16, pixels.data(), static_cast<int>(pixels.size()));
    s_page = {0, 0, 16, 16, 0, 0, 16, 16, 16, 16, static_cast<int16_t>(texture)};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const void* nul = std::memchr(bytes, 0, size);
    const size_t atlasLength = nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - bytes) : size;
    const size_t jsonStart = atlasLength < size ? atlasLength + 1 : size;
    std::vector<uint8_t> atlas(bytes, bytes + atlasLength), json(bytes + jsonStart, bytes + size);
    SkeletonText_Scramble(atlas.data(), atlas.size());
    SkeletonText_Scramble(json.data(), json.size());
    SkeletonSource source;
    source.version = 2;
    source.atlasText = atlas.data();
    source.atlasLength = static_cast<uint32_t>(atlas.size());
    source.skeletonText = json.data();
    source.skeletonLength = static_cast<uint32_t>(json.size());
    source.frames = s_frames;
    source.frameCount = 1;
    source.pageRecords = reinterpret_cast<const uint8_t*>(kPageRecord);
    source.pageRecordCount = 1;
    CSkeletonSprite* record = CSkeletonSprite::CreateFromBlock(source);
    if (record->IsValid()) {
        QueryBounds(record);
        Draw(record);
        PoseAndCollide(record);
    }
    CSkeletonSprite::Free(record);
    return 0;
}
