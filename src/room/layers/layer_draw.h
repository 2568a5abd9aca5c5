// Drawing the layers of the current room for one view: from the deepest layer to the front, each
// visible layer at its draw depth with its effect hooks, shader and begin and end scripts around its
// elements, drawn one by one in list order by kind: backgrounds, instances (their Draw event, else their
// sprite), legacy tile blocks, sprites, tile maps, particle systems, tiles and sequences. Particle systems
// and sequences are drawn by their subsystems through the element hooks (layer_element_hooks.h). Main
// thread only, inside the frame's drawing.
#pragma once

#include "gfx/draw/view_area.h"

#include <cstdint>

class CInstance;
class CLayer;
struct CBackgroundLayerElement;
struct CSequenceLayerElement;
struct CTilemapLayerElement;

// Every visible layer of the current room (nothing without one); the batch is flushed at the end. An
// instance element whose instance is deactivated ends its layer's elements.
void Layer_DrawElements(const CullRect& rect);

// A background element: its sprite tiled over the cull rectangle from the layer's offsets (stretched to
// the room when asked), or, without a sprite, the whole target filled with its colour. A sprite with
// nine-slice drawing enabled is refused with a script error.
void Layer_DrawBackgroundElement(const CullRect& rect, const CLayer* layer,
                                 const CBackgroundLayerElement* element);

// A tile map: with a layer, at the element's position plus the layer's offsets and at g_DrawDepth (x, y
// and depth ignored); without one (draw_tilemap), at (x, y) and depth. Only the cells inside the cull
// rectangle are drawn, except for a trimmed tile set, whose cells are drawn one by one; the batched quads
// are kept with the element and built again only when what they show changes (tilemap_draw_cache.h).
void Layer_DrawTilemapElement(const CullRect& rect, const CLayer* layer, const CTilemapLayerElement* element,
                              float x, float y, float depth);

// An instance with an object, as an instance element draws it: its Draw event with it as the drawing
// instance, else its sprite.
void Layer_DrawInstance(CInstance* instance);

// A sequence element: its instance brought up to date for drawing and its tracks drawn under the
// element's transform (the world matrix untouched at the identity transform).
void Layer_DrawSequenceElement(const CullRect& rect, const CLayer* layer,
                               const CSequenceLayerElement* element);
