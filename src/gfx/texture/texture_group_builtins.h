// The texture and texture-group built-ins: flushing, prefetching and asking about textures by id or by
// group name, loading and unloading groups, listing a group's members, the load manager's mode, and the
// texture debug messages (texture_debug_messages; the device texture code calls TextureDebug_Flushed and
// TextureDebug_Unpacked while the level is not 0). A string argument names a group, any other value a
// texture id. Missing groups are reported on the debug console; only the four list built-ins raise a
// script error, for an argument count other than 1. Main thread only.
#pragma once

#include <cstdint>

struct DeviceTexture;

// What texturegroup_set_mode needs of the layers above: whether a sprite exists, and replacing the
// debug overlay's panel flags. Installed by the runner; without it no sprite exists and the flags stay.
struct TextureGroupBuiltinLink {
    bool (*spriteExists)(int32_t sprite) = nullptr;
    void (*setOverlayPanels)(uint32_t flags) = nullptr;
};
void TextureGroup_SetBuiltinLink(const TextureGroupBuiltinLink& link);

// The registration of the texture_* and texturegroup_* built-ins.
void TextureGroup_InitFunctions();

// 0 silent; otherwise textures of a group are logged, and above 1 also textures of no group.
extern int32_t g_TextureDebugLevel;
// The release-console lines of a texture losing or gaining its device objects.
void TextureDebug_Flushed(const DeviceTexture* texture);
void TextureDebug_Unpacked(const DeviceTexture* texture);
