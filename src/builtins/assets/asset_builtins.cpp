/*
 * Turns an asset name given by a script into its index or its type, both through the one shared
 * name search.
 */
#include "builtins/assets/asset_builtins.h"

#include "builtins/assets/asset_lookup.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/values/rvalue.h"

bool Asset_GetIndex(const char* name, RValue* result) {
    // Set before the search, so a miss returns with -1 already in place.
    RValue_ReplaceWithReal(result, -1);
    int32_t type = ASSET_NONE;
    const int32_t index = Asset_FindByName(name, &type);
    if (index < 0) return false;
    RValue_SetReal(result, index);
    return true;
}

void F_AssetGetIndex(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Asset_GetIndex(Arg_GetString(args, 0), result);
}

void F_AssetGetType(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    int32_t type = ASSET_NONE;
    // The returned index is dropped; a miss writes ASSET_NONE here too.
    Asset_FindByName(Arg_GetString(args, 0), &type);
    RValue_SetReal(result, type);
}
