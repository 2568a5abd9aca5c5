#include "builtins/assets/asset_builtins.h"

#include "builtins/assets/asset_lookup.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/values/rvalue.h"

void F_AssetGetIndex(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    int32_t type = ASSET_NONE;
    const int32_t index = Asset_FindByName(Arg_GetString(args, 0), &type);
    RValue_SetReal(result, index >= 0 ? index : -1);
}

void F_AssetGetType(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    int32_t type = ASSET_NONE;
    Asset_FindByName(Arg_GetString(args, 0), &type);
    RValue_SetReal(result, type);
}
