// The layer, element, tile-map and tile-set built-ins, registered in one block whose order fixes their
// ids ("layer_background_change" is a second name of "layer_background_sprite"). The tile-map and
// tile-set bodies come from their families (layer_*_builtins.h, tilemap_builtins.h, the forced draw
// depth). The layer effect built-ins are registered with the resource family.
#pragma once

void Layer_InitFunctions();
