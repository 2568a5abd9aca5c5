#include "sprite/skeleton/skeleton_hooks.h"

#include "base/memory/memory_manager.h"
#include "base/numbers/math_util.h"
#include "base/time/game_clock.h"
#include "platform/skeleton/skeleton.h"
#include "sprite/skeleton/skeleton_instance.h"
#include "sprite/skeleton/skeleton_link.h"
#include "sprite/skeleton/skeleton_sprite.h"
#include "sprite/sprite.h"
#include "sprite/sprite_hooks.h"


namespace {

// Skeleton data of sprites deleted, replaced or emptied: a draw that holds it (an animation event run by
// the pose may delete the sprite being drawn) goes on with it until the frame's end. The records wait
// linked through themselves, oldest first: retiring runs from the sprite's destructor and asks for no
// memory, so it cannot fail there.
CSkeletonSprite* s_firstRetired = nullptr;
CSkeletonSprite* s_lastRetired = nullptr;

void Retire(CSkeletonSprite* record) {
    if (record == nullptr) return;
    Skeleton_ForgetData(record->data);
    record->nextRetired = nullptr;
    if (s_lastRetired != nullptr)
        s_lastRetired->nextRetired = record;
    else
        s_firstRetired = record;
    s_lastRetired = record;
}

void ReleaseRetired() {
    CSkeletonSprite* record = s_firstRetired;
    s_firstRetired = s_lastRetired = nullptr;
    while (record != nullptr) {
        CSkeletonSprite* next = record->nextRetired;
        CSkeletonSprite::Free(record);
        record = next;
    }
}

void* KitMalloc(size_t size) {
    return MemoryManager_Alloc(size, __FILE__, __LINE__, false);
}

void* KitRealloc(void* block, size_t size) {
    return MemoryManager_Realloc(block, size, __FILE__, __LINE__);
}

CSkeletonSprite* Build(const SkeletonSource& source) {
    CSkeletonSprite* record = CSkeletonSprite::CreateFromBlock(source);
    if (record->IsValid()) return record;
    CSkeletonSprite::Free(record);
    return nullptr;
}

bool LoadFile(CSprite* sprite, const char* path) {
    CSkeletonSprite* record = CSkeletonSprite::CreateFromFile(path);
    if (!record->IsValid()) {
        CSkeletonSprite::Free(record);
        return false;
    }
    sprite->Free();
    sprite->skeleton = record;
    // The size is what the attachments cover in the setup pose, not the size the file's header states.
    const SkOwned<SkSkeleton, &SkSkeleton_Dispose> posed(SkSkeleton_Create(record->data));
    CSprite::SizeFromSkeleton(posed.get(), &sprite->width, &sprite->height);
    return true;
}

// The instance's skeleton record when it has a skeleton, else null.
CSkeletonInstance* PosedRecord(QXObjectBase* instance) {
    CSkeletonInstance* record =
        instance != nullptr && g_SkeletonLink.skeletonOf != nullptr ? g_SkeletonLink.skeletonOf(instance) : nullptr;
    return record != nullptr && record->skeleton != nullptr ? record : nullptr;
}

// The pose frame of a general draw. With a current instance that poses its own record: the frame wrapped
// into that record's track-0 animation. Otherwise the frame counts the sprite's own frames of its first
// animation (its rate times the animation's length): it is wrapped into them and turned into the frames
// of a pose without instance, so that a frame shows the same moment of the animation with or without
// an instance.
float GeneralFrame(const CSprite* sprite, float frame) {
    if (CSkeletonInstance* record = PosedRecord(Skeleton_CurrentInstance))
        return Math_WrapFloat(frame, record->GetTrackFrameCount(sprite, 0));
    const SkSkeletonData* data = sprite->skeleton->data;
    const double duration = data != nullptr && !data->animations.empty() ? data->animations[0]->duration : 0;
    const double rate = sprite->playbackSpeedType == 1 ? GameClock_GetFps() : sprite->playbackSpeed;
    const float length = static_cast<float>(rate * duration);
    if (!(length > 0)) return frame;
    return static_cast<float>(Math_WrapFloat(frame, length) / rate * Skeleton_FrameRateNoSprite());
}

void Draw(const CSprite* sprite, SkeletonDrawForm form, QXObjectBase* instance, float frame, float x, float y,
          float xscale, float yscale, float angle, uint32_t colour, float alpha) {
    if (sprite->skeleton == nullptr) return;
    switch (form) {
    case SkeletonDrawForm::General:
        frame = GeneralFrame(sprite, frame);
        break;
    case SkeletonDrawForm::Instance:
        if (instance != nullptr) {
            SkeletonCurrentScope current(instance);
            if (CSkeletonInstance* record = PosedRecord(instance)) {
                const float count = record->GetTrackFrameCount(sprite, 0);
                if (count > 0) frame = Math_WrapFloat(frame, count);
            }
            CSkeletonInstance::DrawForSprite(sprite->skeleton, frame, x, y, xscale, yscale, angle, colour, alpha);
            return;
        }
        break;
    case SkeletonDrawForm::Simple:
        break;
    }
    CSkeletonInstance::DrawForSprite(sprite->skeleton, frame, x, y, xscale, yscale, angle, colour, alpha);
}

float FrameCount(const CSprite* sprite) {
    const CSkeletonInstance skeleton(sprite->skeleton);
    return skeleton.GetTrackFrameCount(sprite, 0);
}

} // namespace

void Skeleton_InstallSpriteHooks() {
    SkKit_SetAllocator({KitMalloc, KitRealloc, MemoryManager_Free});
    SkAtlas_SetTextureHooks({SkeletonKit_CreateTexture, SkeletonKit_DisposeTexture});
    g_SpriteKindHooks.skeletonBuild = Build;
    g_SpriteKindHooks.skeletonLoadFile = LoadFile;
    g_SpriteKindHooks.skeletonFree = Retire;
    g_SpriteKindHooks.skeletonReleaseRetired = ReleaseRetired;
    g_SpriteKindHooks.skeletonLastError = SkeletonSprite_LastError;
    g_SpriteKindHooks.skeletonDraw = Draw;
    g_SpriteKindHooks.skeletonFrameCount = FrameCount;
}
