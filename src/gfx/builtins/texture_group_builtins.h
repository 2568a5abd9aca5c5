// The texture and texture-group built-ins: flushing, prefetching and asking about textures by id or by
// group name, loading and unloading groups, listing a group's members, the load manager's mode, and the
// level of the texture debug messages (texture_debug.h). A string argument names a group, any other
// value a texture id. Missing groups are reported on the debug console; only the four list built-ins
// raise a script error, for an argument count other than 1. Main thread only.
#pragma once

#include <cstdint>

// What texturegroup_set_mode needs of the layers above: whether a sprite exists, and replacing the
// debug overlay's panel flags. Installed by the runner; without it no sprite exists and the flags stay.
struct TextureGroupBuiltinLink {
    bool (*spriteExists)(int32_t sprite) = nullptr;
    void (*setOverlayPanels)(uint32_t flags) = nullptr;
};
void TextureGroup_SetBuiltinLink(const TextureGroupBuiltinLink& link);

// The registration of the texture_* and texturegroup_* built-ins.
void TextureGroup_InitFunctions();
