// The texture and texture-group built-ins: flushing, prefetching and asking about textures by id or by
// group name, loading and unloading groups, listing a group's members, the load manager's mode, and the
// level of the texture debug messages (texture_debug.h). A string argument names a group, any other
// value a texture id. Missing groups are reported on the debug console; only the four list built-ins
// raise a script error, for an argument count other than 1. Main thread only.
#pragma once

// The registration of the texture_* and texturegroup_* built-ins. texturegroup_set_mode's debug flag
// shows the texture-group panel of the debug overlay alone, or hides every panel; its default sprite
// must exist.
void TextureGroup_InitFunctions();
