// The tile element built-ins (element kind 7): create (a missing layer is a debug console line, not an
// error), destroy (an element of any kind), exists (with one argument any element of the id, with a
// layer and an id a tile on that layer), the region, and a setter and a getter per field.
// layer_tile_visible shows the tile for any value other than 0. The setters and getters other than
// create, destroy and the region pair name themselves between double quotes in their count message.
#pragma once

// Registers the family's bodies (the layer block binds them in its own order).
void LayerTile_InitFunctions();
