#include "sprite/skeleton/skeleton_hooks.h"

#include "base/memory/memory_manager.h"
#include "platform/skeleton/skeleton.h"
#include "sprite/skeleton/skeleton_instance.h"
#include "sprite/skeleton/skeleton_link.h"
#include "sprite/skeleton/skeleton_sprite.h"
#include "sprite/sprite.h"
#include "sprite/sprite_hooks.h"

namespace {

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
    SkSkeleton* posed = SkSkeleton_Create(record->data);
    CSprite::SizeFromSkeleton(posed, &sprite->width, &sprite->height);
    SkSkeleton_Dispose(posed);
    return true;
}

void Draw(const CSprite* sprite, SkeletonDrawForm form, QXObjectBase* instance, float frame, float x, float y,
          float xscale, float yscale, float angle, uint32_t colour, float alpha) {
    if (sprite->skeleton == nullptr) return;
    if (form == SkeletonDrawForm::Instance && instance != nullptr) {
        SkeletonCurrentScope current(instance);
        CSkeletonInstance::DrawForSprite(sprite->skeleton, frame, x, y, xscale, yscale, angle, colour, alpha);
        return;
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
    g_SpriteKindHooks.skeletonFree = CSkeletonSprite::Free;
    g_SpriteKindHooks.skeletonLastError = SkeletonSprite_LastError;
    g_SpriteKindHooks.skeletonDraw = Draw;
    g_SpriteKindHooks.skeletonFrameCount = FrameCount;
}
