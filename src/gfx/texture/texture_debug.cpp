/*
 * Writes a release-console line when a device texture gains or loses its device objects. The two
 * entry points differ only in the verb they pass to a shared helper, which looks the texture's
 * group up by id and therefore drops a null texture or an id of -1 first.
 */
#include "gfx/texture/texture_debug.h"

#include "base/console/console.h"
#include "gfx/device/device_texture.h"
#include "gfx/texture/texture_groups.h"

int32_t g_TextureDebugLevel = 0;

namespace {

void LogTexture(const char* verb, const DeviceTexture* texture) {
    if (texture == nullptr || texture->id == -1) return;
    // With the level at 1 a texture of no group prints nothing; at 2 it does.
    if (const TextureGroup* group = TextureGroup_FindByTexture(texture->id))
        ReleaseConsole().Output("Texture %s - Group: \"%s\", Texture ID: %d, Width: %d, Height %d\n", verb,
                                group->name != nullptr ? group->name : "", texture->id, texture->width,
                                texture->height);
    else if (g_TextureDebugLevel > 1)
        ReleaseConsole().Output("Texture %s - Group: None, Texture ID: %d, Width: %d, Height %d\n", verb,
                                texture->id, texture->width, texture->height);
}

} // namespace

void TextureDebug_Flushed(const DeviceTexture* texture) {
    LogTexture("flushed", texture);
}

void TextureDebug_Unpacked(const DeviceTexture* texture) {
    LogTexture("unpacked", texture);
}
