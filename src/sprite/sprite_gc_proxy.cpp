/*
 * Lets the collector reach a sprite's nine-slice object: a proxy in the root container, when
 * marked, queues the object its sprite points to. Detaching clears the back pointer first, so a
 * proxy still waiting to be collected no longer reaches into the sprite.
 */
#include "sprite/sprite_gc_proxy.h"

#include "runtime/gc/gc.h"
#include "runtime/values/object_container.h"
#include "runtime/values/rvalue.h"
#include "sprite/nine_slice.h"
#include "sprite/sprite.h"

Sprite_GCProxy::Sprite_GCProxy(CSprite* owner) : QXObjectBase(0, RVK_UNSET), sprite(owner) {
    objectKind = OBJECT_KIND_CONTAINER;
    GC_RegisterObject(this);
    // Its maker reserved the room: the add cannot be refused.
    static_cast<void>(GC_AddToRootContainer(this));
}

bool Sprite_GCProxy::Mark(uint32_t* bitmap, uint32_t bitCount) {
    if (!QXObjectBase::Mark(bitmap, bitCount)) return false;
    if (sprite != nullptr && sprite->nineSlice != nullptr) GC_QueueForMark(sprite->nineSlice, false);
    return true;
}

void Sprite_DetachProxy(Sprite_GCProxy** proxy) {
    if (*proxy == nullptr) return;
    (*proxy)->sprite = nullptr;
    GC_RemoveFromRootContainer(*proxy);
    if ((*proxy)->slotIndex < 0) delete *proxy;
    *proxy = nullptr;
}
