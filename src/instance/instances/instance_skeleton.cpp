// The skeleton record of an instance whose sprite is a skeleton sprite: made with the sprite change (or
// on first need), replaced when the sprite changes, copied with the instance and freed with it. A
// sprite's image count is its frame count, a skeleton sprite's the frames of its animation on track 0;
// when that count changes, reading the image index keeps its place in the animation.
#include "instance/instances/instance.h"

#include "sprite/skeleton/skeleton_instance.h"
#include "sprite/skeleton/skeleton_link.h"
#include "sprite/skeleton/skeleton_sprite.h"

CSkeletonInstance* CInstance::GetSkeletonInstance() {
    // A record whose sprite's data was freed (the sprite deleted or replaced) is made again from what
    // the sprite index names now.
    if (skeleton != nullptr && skeleton->dataGone) ReleaseSkeleton();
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
    const CSprite* sprite = Sprite_Get(sprite_index);
    if (sprite == nullptr) return 0;
    if (sprite->kind != SPRITE_SKELETON) return static_cast<float>(sprite->frameCount);
    const CSkeletonInstance* record = const_cast<CInstance*>(this)->GetSkeletonInstance();
    return record != nullptr ? record->GetTrackFrameCount(sprite, 0) : 0;
}
