// The background element built-ins (element kind 1 with its settings record): create, destroy (an
// element of any kind), exists, get_id (the element named like its layer), and a setter and a getter
// per setting. layer_background_create's element blends with all 32 bits set and is named nothing;
// layer_background_index wraps the index to the frame count of the element's sprite (unchanged when
// that count is 0). "layer_background_change" is a second name of "layer_background_sprite".
#pragma once

// Registers the family's bodies (the layer block binds them in its own order).
void LayerBackground_InitFunctions();
