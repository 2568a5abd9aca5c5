// The sprite element built-ins (element kind 4): create, destroy (an element of any kind), exists,
// get_id (the first element of the name, compared without case, when it is a sprite), and a setter
// and a getter per field. layer_sprite_index answers 0, not -1: on a sprite driven by its own
// sequence of sprite-frame keys it wraps the index to the key count and moves the frame position to
// the time the index falls at; on any other sprite it stores the index as given.
#pragma once

// Registers the family's bodies (the layer block binds them in its own order).
void LayerSprite_InitFunctions();
