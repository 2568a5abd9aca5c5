// asset_get_index and asset_get_type: an asset's index and type from its name.
#pragma once

#include <cstdint>

struct RValue;
class QXObjectBase;

// result := the real index of the first asset of any kind named name (a script's id for a script):
// true; or -1: false.
bool Asset_GetIndex(const char* name, RValue* result);

// The index of the asset named by argument 0 (a script's id for a script), -1 when none has it.
void F_AssetGetIndex(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args);
// The asset type of the asset named by argument 0, -1 when none has it.
void F_AssetGetType(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args);
