#include "sprite/builtins/sprite_builtins_install.h"

#include "builtins/assets/asset_lookup.h"
#include "sprite/font/font_table.h"

namespace {

// The name of a font: null for a slot without one.
const char* FontName(int32_t index) {
    return Font_Exists(index) ? Font_GetName(index) : nullptr;
}

} // namespace

void SpriteBuiltins_Install() {
    Asset_RegisterType(ASSET_FONT, Font_FindByName, FontName);
}
