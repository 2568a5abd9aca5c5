// The asset tag built-ins. Resource_RegisterBuiltins registers them, in its order, as
// tag_get_asset_ids 2, tag_get_assets 1, asset_get_tags 1, asset_add_tags 2, asset_remove_tags 2,
// asset_has_tags 2, asset_has_any_tag 2 and asset_clear_tags 1.
//
// An asset argument that is a string names the asset (Asset_FindByName); any other value is an index
// whose type is the last argument. A tags argument is a string or an array of strings (other
// elements are skipped); anything else is refused with a line on the debug console and the built-in
// answers its initial result (the number 0, or an empty array).
#pragma once

#include <cstdint>

struct RValue;
class QXObjectBase;

void F_TagGetAssetIds(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args);
void F_TagGetAssets(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args);
void F_AssetGetTags(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args);
void F_AssetAddTags(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args);
void F_AssetRemoveTags(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args);
void F_AssetHasTags(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args);
void F_AssetHasAnyTag(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args);
void F_AssetClearTags(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args);
