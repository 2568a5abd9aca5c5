// Draw events run layer by layer: around the instances of each visible layer, in this order, its effect
// hook "layer_begin", its shader, its begin script, the instances' events, its end script, the shader
// reset and the effect hook "layer_end". While no layer-script instance exists (no layer of the room has
// used a script), an event that only one live instance has runs through that instance's layer alone;
// an event that no object has costs one table lookup. Main thread only.
#pragma once

#include "gfx/draw/view_area.h"
#include "runtime/rvalue.h"

#include <cstdint>

class CLayer;

// The draw event (type, subtype) over the layers of the current room, from the deepest: each layer
// draws at its depth (or the forced depth); its live, visible instances (up to the first deactivated
// one of its list) whose object has the event run it as self and other. The rectangle becomes the cull
// rectangle first.
void Layer_PerformDrawEvent(const CullRect& rect, int32_t type, int32_t subtype);
// The same without touching the drawing depth; with clearFirst the target is cleared to the window
// colour just before the first event runs. True when it cleared.
bool Layer_PerformDrawEventCheck(const CullRect& rect, int32_t type, int32_t subtype, bool clearFirst);
// A layer's begin or end script with the event triple (layer id, type, subtype): a method value runs with
// the camera script instance as self and other; a script index (not -1) with the layer-script instance
// (made when missing) placed on the layer for the call. The triple is restored however the script ends.
void Layer_RunScript(int32_t layerId, const RValue& script, int32_t type, int32_t subtype);
// The method of that name of the layer's effect, with the triple (layer id, type, subtype) around it.
void Layer_CallEffectMethod(const CLayer* layer, const char* name, int32_t type, int32_t subtype);
// The drawing depth for the layer: the forced depth when one is forced, else the layer's depth (both
// clamped to -16000..16000).
void Layer_ApplyDrawDepth(const CLayer* layer);
