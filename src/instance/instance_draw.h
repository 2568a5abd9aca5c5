// What drawing reads of an instance: the instance whose Draw event is running (draw_self and the
// sprite routines draw it), and the view of an instance that the sprite drawing methods take.
#pragma once

#include "sprite/sprite.h"

class CInstance;

// Set around a Draw event performed by the layer drawing; null otherwise.
extern CInstance* g_DrawingInstance;

// The instance's position, image index, scales, angle, blend colour and alpha.
SpriteInstanceView Instance_SpriteView(CInstance* instance);

// Records the instance as the drawing instance for the life of the scope, then clears the record.
class DrawingInstanceScope {
  public:
    explicit DrawingInstanceScope(CInstance* instance) { g_DrawingInstance = instance; }
    ~DrawingInstanceScope() { g_DrawingInstance = nullptr; }
    DrawingInstanceScope(const DrawingInstanceScope&) = delete;
    DrawingInstanceScope& operator=(const DrawingInstanceScope&) = delete;
};
