// What drawing reads of an instance: the instance whose Draw event is running (draw_self and the
// sprite routines draw it), and the view of an instance that the sprite drawing methods take.
#pragma once

#include "sprite/sprite.h"

class CInstance;

// Set around a Draw event performed by the layer drawing; null otherwise.
extern CInstance* g_DrawingInstance;

// The instance's position, image index, scales, angle, blend colour and alpha.
SpriteInstanceView Instance_SpriteView(CInstance* instance);

// Records the instance as the drawing instance for the life of the scope, then puts back the one
// recorded before (none outside a Draw event).
class DrawingInstanceScope {
  public:
    explicit DrawingInstanceScope(CInstance* instance) : m_previous(g_DrawingInstance) {
        g_DrawingInstance = instance;
    }
    ~DrawingInstanceScope() { g_DrawingInstance = m_previous; }
    DrawingInstanceScope(const DrawingInstanceScope&) = delete;
    DrawingInstanceScope& operator=(const DrawingInstanceScope&) = delete;

  private:
    CInstance* m_previous;
};
