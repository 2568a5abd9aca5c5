// The texture debug messages (texture_debug_messages): while the level is not 0 the device texture code
// logs on the release console each texture that loses or gains its device objects, textures of a group
// always and textures of no group above level 1. Main thread only.
#pragma once

#include <cstdint>

struct DeviceTexture;

// 0 silent; otherwise textures of a group are logged, and above 1 also textures of no group.
extern int32_t g_TextureDebugLevel;
// The release-console lines of a texture losing or gaining its device objects.
void TextureDebug_Flushed(const DeviceTexture* texture);
void TextureDebug_Unpacked(const DeviceTexture* texture);
