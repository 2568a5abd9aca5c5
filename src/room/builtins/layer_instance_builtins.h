// The built-ins that tie instances to layers: layer_add_instance (in the current room the instance
// moves to the layer with a new element; in another target room, known by id only, a new element
// records the id), layer_has_instance (an instance id, or an object index matching instances of the
// object or its children), layer_destroy_instances (the layer stays), instance_activate_layer and
// instance_deactivate_layer (which stop at the first instance already in the wanted state), and
// layer_instance_get_instance.
#pragma once

// Registers the family's bodies (the layer block binds them in its own order).
void LayerInstance_InitFunctions();
