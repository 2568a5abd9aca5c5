// Draw events run layer by layer: around the instances of each visible layer its effect hooks, shader
// and begin and end scripts (room/layers/layer_scripts.h). While no layer-script instance exists (no layer of
// the room has used a script), an event that only one live instance has runs through that instance's layer
// alone; an event that no object has costs one table lookup. Main thread only.
#pragma once

#include "gfx/draw/view_area.h"

#include <cstdint>

// The draw event (type, subtype) over the layers of the current room, from the deepest: each layer
// draws at its depth (or the forced depth); its live, visible instances (up to the first deactivated
// one of its list) whose object has the event run it as self and other. The rectangle becomes the cull
// rectangle first.
void Layer_PerformDrawEvent(const CullRect& rect, int32_t type, int32_t subtype);
// The same without touching the drawing depth; with clearFirst the target is cleared to the window
// colour just before the first event runs. True when it cleared.
bool Layer_PerformDrawEventCheck(const CullRect& rect, int32_t type, int32_t subtype, bool clearFirst);
// False when the event cannot run at all this frame: no layer script is in use and no object has it.
bool Layer_DrawEventMayRun(int32_t type, int32_t subtype);
