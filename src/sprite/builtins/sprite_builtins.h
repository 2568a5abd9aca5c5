// Registration of the sprite built-ins (the bodies of the sprite_* names that the resource and
// graphics blocks list).
#pragma once

// sprite_get_uvs, sprite_get_texture and sprite_get_info.
void SpriteInfo_InitFunctions();
// The queries and settings of sprites: names, sizes, boxes, speeds, origin, masks.
void SpriteQuery_InitFunctions();
// Making, changing, saving and deleting sprites.
void SpriteEdit_InitFunctions();
// sprite_prefetch, sprite_flush and their array forms; the nine-slice built-ins.
void SpriteTexture_InitFunctions();
