// Asset lookup: an asset's index and type from its name, and its name from index and type.
//
// Scripts are found through the script table; the modules that own the other asset tables register,
// per asset type, how to find an index by name and a name by index. Types that no module has
// registered yet find nothing.
#pragma once

#include <cstdint>

enum AssetType : int32_t {
    ASSET_NONE = -1,
    ASSET_OBJECT = 0,
    ASSET_SPRITE = 1,
    ASSET_SOUND = 2,
    ASSET_ROOM = 3,
    ASSET_BACKGROUND = 4, // background or tile set
    ASSET_PATH = 5,
    ASSET_SCRIPT = 6, // indexes are script ids, 100000 + n
    ASSET_FONT = 7,
    ASSET_TIMELINE = 8,
    ASSET_TILESET = 9, // backgrounds in games whose header sets the newer-layout flag
    ASSET_SHADER = 10,
    ASSET_SEQUENCE = 11,
    ASSET_ANIMATION_CURVE = 12,
    ASSET_PARTICLE_SYSTEM = 13,
};

// The index of the asset named name, or -1.
using AssetFindByName = int32_t (*)(const char* name);
// The name of the asset at index, or null when there is none.
using AssetGetName = const char* (*)(int32_t index);

// Registers the lookups of one asset type (backgrounds as ASSET_BACKGROUND; type 9 uses them too).
// False for a type outside 0 to 13 or ASSET_TILESET. Each type is registered once, by the module that
// owns its table, from that module's install.
bool Asset_RegisterType(int32_t type, AssetFindByName findByName, AssetGetName getName);

// A name lookup for a table whose own name function answers a placeholder for an empty index: the
// name only where exists finds an asset, else null.
template <auto Exists, auto GetName> const char* Asset_ExistingName(int32_t index) {
    return Exists(index) ? GetName(index) : nullptr;
}

// The index of the asset named name, with its type in *type; -1 with type -1 when no asset has the
// name. Types are searched in the order object, sprite, sound, background, path, font, timeline,
// script, room, shader, sequence, animation curve, particle system; the first match wins.
int32_t Asset_FindByName(const char* name, int32_t* type);

// The name of an existing asset, or null for a missing asset or a type above 12.
const char* Asset_GetName(int32_t index, int32_t type);
