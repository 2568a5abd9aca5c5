// The layer, element, tile-map and tile-set built-ins, registered in one block whose order fixes their
// ids ("layer_background_change" is a second name of "layer_background_sprite"). The tile-map and
// tile-set bodies come from their family (tilemap_builtins.h); a name whose body is not built yet raises
// "<name>() is not available yet" until its owner replaces it with Function_Replace. The layer effect
// built-ins are registered with the resource family.
#pragma once

void Layer_InitFunctions();
