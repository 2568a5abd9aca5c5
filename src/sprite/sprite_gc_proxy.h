// Sprite_GCProxy: the collector's view of a sprite that holds a nine-slice setting (object kind 7). The
// proxy sits in the root container for as long as its sprite holds a setting; marking it marks the
// setting, which nothing else of the engine keeps alive.
#pragma once

#include "runtime/values/qx_object.h"

class CSprite;

class Sprite_GCProxy : public QXObjectBase {
  public:
    // A registered proxy of the sprite, in the root container.
    explicit Sprite_GCProxy(CSprite* sprite);

    // The base mark; when that marked the proxy now, its sprite's nine-slice object too.
    bool Mark(uint32_t* bitmap, uint32_t bitCount) override;

    CSprite* sprite; // null once detached
};

// Detaches the proxy from its sprite and the root container and forgets it (a proxy made while the
// collector was off, which the collector never frees, is deleted at once).
void Sprite_DetachProxy(Sprite_GCProxy** proxy);
