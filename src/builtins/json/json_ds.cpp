#include "builtins/json/json_ds.h"

#include "base/memory/memory_manager.h"
#include "builtins/ds/ds_list.h"
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_nested.h"
#include "builtins/ds/ds_tables.h"
#include "builtins/ds/ds_value.h"
#include "builtins/json/json_value.h"

#include <json-c/json.h>

#include <cstring>

namespace {

RValue Id(int32_t id) {
    RValue value{};
    RValue_SetReal(&value, id);
    return value;
}

// The value of a JSON member or element of holder: a nested object or array is built as a container
// first and stands in as its id, marked, holder becoming its owner.
void MemberValue(json_object* json, RValue* out, const DsNestable* holder) {
    switch (json_object_get_type(json)) {
    case json_type_object:
        *out = Id(DsMap_FromJson(json));
        DS_MarkNested(out, DS_MARK_MAP, holder);
        return;
    case json_type_array:
        *out = Id(DsList_FromJson(json, nullptr));
        DS_MarkNested(out, DS_MARK_LIST, holder);
        return;
    default:
        Json_ScalarToValue(json, out);
        return;
    }
}

// Adds the object's members to map; only a map that may already hold keys needs them looked up first.
void FillMap(json_object* object, CDS_Map* map, bool mayHoldKeys) {
    if (!json_object_is_type(object, json_type_object)) return;
    DsMutexLock lock;
    json_object_object_foreach(object, name, member) {
        RValue key{};
        RValue_SetUndefined(&key);
        RValue_SetString(&key, name);
        if (!mayHoldKeys || !map->Exists(&key)) {
            RValue value{};
            RValue_SetUndefined(&value);
            MemberValue(member, &value, map);
            map->Add(&key, &value);
            DS_RemoveValue(&value);
        }
        DS_RemoveValue(&key);
    }
}

} // namespace

int32_t DsMap_FromJson(json_object* object) {
    DsMutexLock lock;
    auto* map = new CDS_Map();
    FillMap(object, map, false);
    return DS_AddMap(map);
}

void DsMap_FillFromJson(json_object* object, CDS_Map* map) {
    FillMap(object, map, true);
}

int32_t DsList_FromJson(json_object* value, const char* name) {
    DsMutexLock lock;
    auto* list = new CDS_List();
    DsList_FillFromJson(value, name, list);
    return DS_AddList(list);
}

void DsList_FillFromJson(json_object* value, const char* name, CDS_List* list) {
    json_object* array = value;
    if (name != nullptr && !json_object_object_get_ex(value, name, &array)) return;
    if (!json_object_is_type(array, json_type_array)) return;
    DsMutexLock lock;
    const size_t length = json_object_array_length(array);
    for (size_t i = 0; i < length; ++i) {
        json_object* element = json_object_array_get_idx(array, i);
        RValue item{};
        RValue_SetUndefined(&item);
        if (element != nullptr) MemberValue(element, &item, list);
        list->Add(&item);
        DS_RemoveValue(&item);
    }
}

void DsMap_ToJsonText(int32_t id, char** text) {
    DsMutexLock lock;
    const CDS_Map* map = DS_MapTable.Get(id);
    if (map == nullptr) return;
    json_object* json = map->ToJson();
    const char* printed = json_object_to_json_string(json);
    const size_t length = std::strlen(printed);
    auto* copy = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false));
    if (copy != nullptr) {
        std::memcpy(copy, printed, length + 1);
        MemoryManager_Free(*text);
        *text = copy;
    }
    json_object_put(json);
}

int32_t DsMap_FromJsonText(const char* text, int32_t id) {
    json_object* json = json_tokener_parse(text != nullptr ? text : "");
    if (json == nullptr) return -1;
    int32_t answer = -1;
    if (json_object_is_type(json, json_type_object)) {
        DsMutexLock lock;
        if (id < 0) {
            answer = DsMap_FromJson(json);
        } else if (CDS_Map* map = DS_MapTable.Get(id)) {
            DsMap_FillFromJson(json, map);
        }
    }
    json_object_put(json);
    return answer;
}
