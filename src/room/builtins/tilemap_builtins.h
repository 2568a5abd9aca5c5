// The tile-map and tile-set built-ins: the tile word family (tile_*), the global mask, the tile-map
// element family (tilemap_*), the layer tile-map family (layer_tilemap_*), draw_tilemap, draw_tile,
// tileset_get_info, tileset_get_name, tileset_get_texture (the tile set's page entry handle, or its
// texture id when it has no entry) and tileset_get_uvs (texture_get_uvs of that handle); the last two
// raise "Trying to get texture from non-existing background." for an index that is no tile set. They work on the layer target room when it names a room, else
// on the current room.
//
// Messages: a wrong argument count raises "<name>() - wrong number of arguments" ("tilemap_set" and
// "tilemap_set_at_pixel" end it with a line feed); a tile map without cells raises "<name>() - tilemap
// element corrupted" and one whose tile set is missing "<name>() - could not find tileset for this map"
// where the built-in needs them. An element that is not found writes "<name>() - couldn't find
// specified tilemap\n" to the debug console for the built-ins that report it, and leaves the result at
// its default (-1, or false for the two setters).
//
// Sizes: a tile map made or resized by script holds 1 to 65535 cells a side and at most 2^24 cells;
// layer_tilemap_create refuses any other size (-1, with a line on the debug console), and
// tilemap_set_width and tilemap_set_height leave the map as it is.
#pragma once

#include <cstdint>

// The built-ins in registration order with their argument counts: an existing entry of the same name
// (registered before, for example as "not available yet") gets the body, any other name is added.
void Tilemap_InitFunctions();
