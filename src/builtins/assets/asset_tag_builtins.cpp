#include "builtins/assets/asset_tag_builtins.h"

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "builtins/assets/asset_lookup.h"
#include "builtins/assets/asset_tags.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/values/code_error.h"
#include "runtime/values/held_value.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"

#include <vector>

namespace {

void SetNewArray(RValue* result) {
    result->arr = RefArray_New();
    result->flags = 0;
    result->kind = RVK_ARRAY;
}

// The answers are written from the last element down: the first write sizes the array, and the
// writes stop at one that memory refuses, which leaves the array empty. False when it was refused.
bool WriteString(RValue* array, int32_t index, const char* text) {
    // Released also when the refusal of the array's growth raises.
    HeldValue element;
    RValue_SetString(&element.value, text);
    // hazards: no-script: the array is one SetNewArray made: neither it nor its items hold an accessor.
    return RValue_ArraySetValue(array, &element.value, nullptr, index);
}

bool WriteNumber(RValue* array, int32_t index, double value) {
    RValue element{};
    RValue_SetReal(&element, value);
    // hazards: no-script: the array is one SetNewArray made: neither it nor its items hold an accessor.
    return RValue_ArraySetValue(array, &element, nullptr, index);
}

// The tags argument as texts; false, with the refusal on the debug console, when it is neither a
// string nor an array. The texts are borrowed from the argument.
bool ReadTags(const char* name, const RValue* args, int index, std::vector<const char*>& tags) {
    const RValue& value = args[index];
    const uint32_t kind = RValue_GetKind(&value);
    if (kind == RVK_STRING) {
        tags.push_back(RValue_StringOrEmpty(&value));
        return true;
    }
    if (kind != RVK_ARRAY) {
        DebugConsole().Output("%s: parameter %d should be string or array of strings\n", name, index + 1);
        return false;
    }
    if (value.arr == nullptr) {
        DebugConsole().Output("%s: array parameter %d invalid\n", name, index + 1);
        return false;
    }
    for (int32_t i = 0; i < value.arr->length; ++i)
        if (RValue_GetKind(&value.arr->items[i]) == RVK_STRING)
            tags.push_back(RValue_StringOrEmpty(&value.arr->items[i]));
    return true;
}

// The asset named or indexed by args[0]; an index takes its type from args[typeIndex], which must be
// there. False when the type is missing (the error has been raised).
bool ReadAsset(const char* name, int32_t argc, const RValue* args, int typeIndex, int32_t& index,
               int32_t& type) {
    if (RValue_GetKind(&args[0]) == RVK_STRING) {
        index = Asset_FindByName(RValue_StringOrEmpty(&args[0]), &type);
        return true;
    }
    if (argc <= typeIndex) {
        Code_RaiseError("%s() - asset type argument is required", name);
        return false;
    }
    index = Arg_GetInt32(args, 0);
    type = Arg_GetInt32(args, typeIndex);
    return true;
}

using TagOperation = bool (*)(int32_t index, int32_t type, std::vector<const char*>& tags);

// add, remove, has and has-any: (asset, tags, [type]).
void AssetTagsCall(RValue* result, int32_t argc, RValue* args, const char* name, TagOperation operation) {
    RValue_SetReal(result, 0);
    if (argc != 2 && argc != 3) {
        Code_RaiseError("%s() - wrong number of arguments", name);
        return;
    }
    int32_t index = -1;
    int32_t type = -1;
    if (!ReadAsset(name, argc, args, 2, index, type)) return;
    std::vector<const char*> tags;
    if (!ReadTags(name, args, 1, tags)) return;
    RValue_SetReal(result, operation(index, type, tags) ? 1 : 0);
}

int32_t Count(const std::vector<const char*>& tags) {
    return static_cast<int32_t>(tags.size());
}

} // namespace

void F_AssetAddTags(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    AssetTagsCall(result, argc, args, "asset_add_tags",
                  [](int32_t index, int32_t type, std::vector<const char*>& tags) {
                      return TagManager_AddTags(index, type, tags.data(), Count(tags));
                  });
}

void F_AssetRemoveTags(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    AssetTagsCall(result, argc, args, "asset_remove_tags",
                  [](int32_t index, int32_t type, std::vector<const char*>& tags) {
                      return TagManager_RemoveTags(index, type, tags.data(), Count(tags));
                  });
}

void F_AssetHasTags(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    AssetTagsCall(result, argc, args, "asset_has_tag",
                  [](int32_t index, int32_t type, std::vector<const char*>& tags) {
                      return TagManager_HasTags(index, type, tags.data(), Count(tags), true);
                  });
}

void F_AssetHasAnyTag(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    // The refusal of a bad tags argument names the built-in as its "all" sibling does.
    RValue_SetReal(result, 0);
    if (argc != 2 && argc != 3) {
        Code_RaiseError("asset_has_any_tag() - wrong number of arguments");
        return;
    }
    int32_t index = -1;
    int32_t type = -1;
    if (!ReadAsset("asset_has_any_tag", argc, args, 2, index, type)) return;
    std::vector<const char*> tags;
    if (!ReadTags("asset_has_tag", args, 1, tags)) return;
    RValue_SetReal(result, TagManager_HasTags(index, type, tags.data(), Count(tags), false) ? 1 : 0);
}

void F_AssetClearTags(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, 0);
    if (argc != 1 && argc != 2) {
        Code_RaiseError("asset_clear_tags() - wrong number of arguments");
        return;
    }
    int32_t index = -1;
    int32_t type = -1;
    if (!ReadAsset("asset_clear_tags", argc, args, 1, index, type)) return;
    RValue_SetReal(result, TagManager_ClearTags(index, type) ? 1 : 0);
}

void F_AssetGetTags(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    SetNewArray(result);
    if (argc != 1 && argc != 2) {
        Code_RaiseError("asset_get_tags() - wrong number of arguments");
        return;
    }
    int32_t index = -1;
    int32_t type = -1;
    if (!ReadAsset("asset_get_tags", argc, args, 1, index, type)) return;
    if (const AssetTagList* list = TagManager_GetTags(index, type)) {
        bool written = true;
        for (int32_t i = list->count - 1; written && i >= 0; --i)
            written = WriteString(result, i, list->tags[i]);
    }
}

void F_TagGetAssets(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    SetNewArray(result);
    if (argc != 1) {
        Code_RaiseError("tag_get_assets() - wrong number of arguments");
        return;
    }
    std::vector<const char*> tags;
    if (!ReadTags("tag_get_assets", args, 0, tags)) return;
    int32_t count = 0;
    // Freed also when memory refused for the answer raises.
    const MemoryManagerPtr<const char*> names(TagManager_FindAssets(tags.data(), Count(tags), &count));
    bool written = true;
    for (int32_t i = count - 1; written && i >= 0; --i)
        written = WriteString(result, i, names.get()[i]);
}

void F_TagGetAssetIds(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    SetNewArray(result);
    if (argc != 2) {
        Code_RaiseError("tag_get_asset_ids() - wrong number of arguments");
        return;
    }
    // The type first: the tags are borrowed from the array's strings, which a struct's valueOf could
    // replace.
    const int32_t type = Arg_GetInt32(args, 1);
    std::vector<const char*> tags;
    if (!ReadTags("tag_get_asset_ids", args, 0, tags)) return;
    int32_t count = 0;
    // Freed also when memory refused for the answer raises.
    const MemoryManagerPtr<int32_t> ids(TagManager_FindAssetIds(tags.data(), type, Count(tags), &count));
    bool written = true;
    for (int32_t i = count - 1; written && i >= 0; --i)
        written = WriteNumber(result, i, ids.get()[i]);
}
