/*
 * Maps asset names to indices and back through one table of lookup functions per asset type.
 * Owning modules fill their slots by registering, and both directions then dispatch through the
 * table, so a type without an entry is never found or named.
 */
#include "builtins/assets/asset_lookup.h"

#include "runtime/state/loaded_game.h"
#include "script/code/script_table.h"

namespace {

struct AssetTypeLookups {
    AssetFindByName findByName;
    AssetGetName getName;
};

// Scripts are known from the start; the other types are registered by the modules that own them.
AssetTypeLookups s_lookups[ASSET_PARTICLE_SYSTEM + 1] = {
    {}, {}, {}, {}, {}, {}, {Script_FindByName, Asset_ExistingName<Script_Exists, Script_GetName>},
};

// The order settles shared names: an object and a sprite both called "door" resolve to the object.
constexpr int32_t kSearchOrder[] = {
    ASSET_OBJECT,   ASSET_SPRITE,          ASSET_SOUND,           ASSET_BACKGROUND, ASSET_PATH,
    ASSET_FONT,     ASSET_TIMELINE,        ASSET_SCRIPT,          ASSET_ROOM,       ASSET_SHADER,
    ASSET_SEQUENCE, ASSET_ANIMATION_CURVE, ASSET_PARTICLE_SYSTEM,
};

} // namespace

bool Asset_RegisterType(int32_t type, AssetFindByName findByName, AssetGetName getName) {
    // Tilesets get no slot because they share the background one; registering a type again
    // replaces its pair.
    if (type < ASSET_OBJECT || type > ASSET_PARTICLE_SYSTEM || type == ASSET_TILESET) return false;
    s_lookups[type] = {findByName, getName};
    return true;
}

int32_t Asset_FindByName(const char* name, int32_t* type) {
    if (name != nullptr) {
        for (int32_t candidate : kSearchOrder) {
            const AssetTypeLookups& lookups = s_lookups[candidate];
            if (lookups.findByName == nullptr) continue;
            const int32_t index = lookups.findByName(name);
            if (index < 0) continue;
            // With newerLayout set, a hit in the background slot is reported as a tileset.
            if (type != nullptr)
                *type = (candidate == ASSET_BACKGROUND && g_LoadedGame.newerLayout) ? ASSET_TILESET
                                                                                       : candidate;
            return index;
        }
    }
    if (type != nullptr) *type = ASSET_NONE;
    return -1;
}

const char* Asset_GetName(int32_t index, int32_t type) {
    // Undoes that renaming, so a type from Asset_FindByName reaches the slot that found it.
    if (type == ASSET_TILESET) type = ASSET_BACKGROUND;
    if (type < ASSET_OBJECT || type > ASSET_ANIMATION_CURVE) return nullptr;
    const AssetGetName getName = s_lookups[type].getName;
    return getName != nullptr ? getName(index) : nullptr;
}
