/*
 * Registers sprites and fonts with the asset lookup, giving each a find-by-name function and an
 * existence-checked name getter.
 */
#include "sprite/builtins/sprite_builtins_install.h"

#include "builtins/assets/asset_lookup.h"
#include "sprite/font/font_table.h"
#include "sprite/sprite_table.h"

void SpriteBuiltins_Install() {
    Asset_RegisterType(ASSET_SPRITE, Sprite_FindByName, Asset_ExistingName<Sprite_Exists, Sprite_GetName>);
    Asset_RegisterType(ASSET_FONT, Font_FindByName, Asset_ExistingName<Font_Exists, Font_GetName>);
}
