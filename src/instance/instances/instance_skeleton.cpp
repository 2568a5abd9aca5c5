// The skeleton record of an instance whose sprite is a skeleton sprite: made on first need, replaced
// when the sprite changes, copied with the instance and freed with it. A skeleton sprite counts the
// frames of its animation on track 0; when that count changes, the image index keeps its place in the
// animation.
#include "instance/instances/instance.h"

#include "sprite/skeleton/skeleton_instance.h"
#include "sprite/skeleton/skeleton_link.h"
#include "sprite/skeleton/skeleton_sprite.h"

CSkeletonInstance* CInstance::GetSkeletonInstance() {
    if (skeleton != nullptr) return skeleton;
    const CSprite* sprite = Sprite_Get(sprite_index);
    if (sprite == nullptr || sprite->kind != SPRITE_SKELETON || sprite->skeleton == nullptr) return nullptr;
    skeleton = new CSkeletonInstance(sprite->skeleton);
    return skeleton;
}

void CInstance::ReleaseSkeleton() {
    CSkeletonInstance::Release(skeleton);
    skeleton = nullptr;
}

float CInstance::GetImageNumber() const {
    CSprite* sprite = Sprite_Get(sprite_index);
    if (sprite == nullptr) return 0;
    if (sprite->kind != SPRITE_SKELETON) return static_cast<float>(sprite->frameCount);
    auto* self = const_cast<CInstance*>(this);
    CSkeletonInstance* record = self->GetSkeletonInstance();
    if (record == nullptr) return 0;
    const float count = record->GetTrackFrameCount(sprite, 0);
    if (imageFrameCount > 0 && count > 0 && count != imageFrameCount) {
        const float scale = count / imageFrameCount;
        self->image_index *= scale;
        record->lastFrame *= scale;
    }
    self->imageFrameCount = count;
    return count;
}
