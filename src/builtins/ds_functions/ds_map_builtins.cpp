// The ds_map built-ins: the script interface to CDS_Map. Each runs under DsMutex (DS_Locked), since other
// threads create maps and add to them; a script error leaves the lock on its way out.
#include "builtins/ds/ds_list.h"
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_nested.h"
#include "builtins/ds/ds_value.h"
#include "builtins/ds_functions/ds_builtin_common.h"
#include "builtins/ds_functions/ds_families.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/registries/builtin_block.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"

namespace {

using Maps = DsBuiltins<CDS_Map, DS_MapTable>;

// ds_map_replace_list and ds_map_replace_map read the map id and the container id as numbers.
constexpr ArgShape kReplaceNested{ArgBits(0, 2)};

// ds_map_create([buckets]): a bucket count only when it is the one argument. DS_AddMap takes the lock.
void Create(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    auto* map = argc == 1 ? new CDS_Map(Arg_GetInt32(args, 0)) : new CDS_Map();
    DS_ReturnNumber(result, DS_AddMap(map));
}

void Clear(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (CDS_Map* map = Maps::Live(args)) map->Clear();
}

// ds_map_copy(destination, source): both must be live. Memory refused leaves the destination as it was
// and raises as Stored does.
void Copy(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t sourceId = Arg_GetInt32(args, 1);
    CDS_Map* map = Maps::Live(args);
    if (map == nullptr) return;
    const CDS_Map* source = DS_Live(DS_MapTable, sourceId);
    if (source != nullptr && !map->Assign(source)) Code_RaiseErrorText("Out of memory: ds_map not copied");
}

void Size(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (const CDS_Map* map = Maps::Live(args)) DS_ReturnNumber(result, map->Count());
}

void Empty(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (const CDS_Map* map = Maps::Live(args)) DS_ReturnNumber(result, map->Empty() ? 1 : 0);
}

// Whether the map holds the key after a store. A pair whose memory was refused is not stored, and the
// store answers no success: that is raised ("Out of memory: ds_map pair not stored", or seen where
// errors are muted), as the game raises the refusal itself.
bool Stored(const CDS_Map* map, const RValue* key) {
    if (map->Exists(key)) return true;
    Code_RaiseErrorText("Out of memory: ds_map pair not stored");
    return false;
}

// ds_map_add: 1 when added, 0 when the key was present. ds_map_replace: 1 when the key was present and
// its value replaced, 0 when the entry was added.
template <bool (CDS_Map::*store)(const RValue*, const RValue*)>
void Store(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    DS_ReturnNumber(result, 0);
    CDS_Map* map = Maps::Live(args);
    if (map == nullptr) return;
    const bool answer = (map->*store)(&args[1], &args[2]);
    if (Stored(map, &args[1])) result->val = answer ? 1 : 0;
}

void Set(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (CDS_Map* map = Maps::Live(args)) {
        map->Set(&args[1], &args[2]);
        Stored(map, &args[1]);
    }
}

// The value stored; it is the result even when the id is not live.
void SetPre(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    DS_ReturnCopy(result, &args[2]);
    if (CDS_Map* map = Maps::Live(args)) {
        map->Set(&args[1], &args[2]);
        Stored(map, &args[1]);
    }
}

// The value the key held before, or the new value for a new key.
void SetPost(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    CDS_Map* map = Maps::Live(args);
    if (map == nullptr) return;
    RValue previous{};
    RValue_SetUndefined(&previous);
    map->Set(&args[1], &args[2], &previous);
    if (Stored(map, &args[1])) DS_ReturnUnmarked(result, &previous);
    DS_RemoveValue(&previous);
}

// Stores value (marked) under key with Add or Replace and makes the map the owner of the container it
// names; the result is what Add or Replace answered.
void StoreNested(RValue* result, CDS_Map* map, const RValue* key, RValue* value, uint32_t mark,
                 bool replace) {
    value->kind = (value->kind & 0x0FFFFFFFu) | mark;
    const bool answer = replace ? map->Replace(key, value) : map->Add(key, value);
    if (!Stored(map, key)) return;
    result->val = answer ? 1 : 0;
    if (!replace && !answer) return;
    if (DsPair* pair = map->Find(key)) DS_MarkNested(&pair->value, mark, map);
}

// ds_map_add_list / ds_map_add_map: the third argument must be a plain number naming a live container.
template <typename T, DsIdTable<T>& table, uint32_t mark>
void AddNested(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    DS_ReturnNumber(result, 0);
    CDS_Map* map = Maps::Live(args);
    if (map == nullptr) return;
    // hazards: no-script: only a number is converted.
    if (RValue_GetKind(&args[2]) != RVK_NUMBER || !table.IsLive(RValue_ToInt32(&args[2]))) {
        Code_RaiseErrorText(mark == DS_MARK_LIST ? "Invalid list index for value"
                                                 : "Invalid map index for value");
        return;
    }
    RValue value = args[2];
    StoreNested(result, map, &args[1], &value, mark, false);
}

// ds_map_replace_list / ds_map_replace_map: the third argument, of any kind that converts to a live id,
// is stored with the mark; a map cannot take itself.
template <typename T, DsIdTable<T>& table, uint32_t mark>
void ReplaceNested(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    DS_ReturnNumber(result, 0);
    // Both ids before the map is found: converting them may run script code that destroys it.
    const int32_t mapId = Arg_GetInt32(args, 0);
    const int32_t id = Arg_GetInt32(args, 2);
    CDS_Map* map = DS_Live(DS_MapTable, mapId);
    if (map == nullptr) return;
    if (mark == DS_MARK_MAP && id == mapId) {
        Code_RaiseErrorText("Unable to use same map for replace");
        return;
    }
    if (!table.IsLive(id)) {
        Code_RaiseErrorText(mark == DS_MARK_LIST ? "Invalid list index for value"
                                                 : "Invalid map index for value");
        return;
    }
    RValue value = args[2];
    StoreNested(result, map, &args[1], &value, mark, true);
}

void Delete(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (CDS_Map* map = Maps::Live(args)) map->Delete(&args[1]);
}

void Exists(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (const CDS_Map* map = Maps::Live(args)) DS_ReturnNumber(result, map->Exists(&args[1]) ? 1 : 0);
}

// ds_map_keys_to_array / ds_map_values_to_array (map [, array]): the keys or values appended to the
// array given (from its length on), or to a new one; undefined for an empty map and no array. The array
// takes its new length at once, so memory refused for it leaves it as it was (and raises as Stored does).
template <bool keys>
void ToArray(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t argc, RValue* args) {
    DS_ReturnUndefined(result);
    if (!Arg_CountAtLeast(argc, 1)) return;
    const CDS_Map* map = Maps::Live(args);
    if (map == nullptr) return;
    int32_t index = 0;
    if (argc >= 2) {
        if (RValue_GetKind(&args[1]) != RVK_ARRAY) {
            Code_RaiseError("expected array got %s\n", RValue_KindName(&args[1]));
            return;
        }
        DS_ReturnCopy(result, &args[1]);
        index = result->arr != nullptr ? result->arr->length : 0;
    }
    if (map->Count() == 0) return;
    RValue grown{};
    // hazards: no-script: the write lands past the array's end, on a new item: no accessor is met.
    if (!RValue_ArraySetValue(result, &grown, self, index + map->Count() - 1)) {
        Code_RaiseErrorText("Out of memory: ds_map pairs not listed");
        return;
    }
    for (const CDS_Map::Table::Node* node = map->table->First(); node != nullptr;
         node = map->table->Next(node)) {
        RValue item = keys ? node->data.key : node->data.value;
        item.kind &= 0x00FFFFFFu;
        // hazards: no-script: each write lands past the array's end, on a new item: no accessor is met.
        (void)RValue_ArraySetValue(result, &item, self, index++); // inside the length made above
    }
}

// The value under the key (marks removed), undefined when the key is absent.
void FindValue(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const CDS_Map* map = Maps::Live(args);
    if (map == nullptr) return;
    if (const DsPair* pair = map->Find(&args[1]))
        DS_ReturnUnmarked(result, &pair->value);
    else
        DS_ReturnUndefined(result);
}

// A bool: whether the value under the key carries the mark; undefined when the key is absent.
template <uint32_t mark> void IsMarked(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const CDS_Map* map = Maps::Live(args);
    if (map == nullptr) return;
    const DsPair* pair = map->Find(&args[1]);
    DS_ReturnUndefined(result);
    if (pair == nullptr) return;
    result->val = (pair->value.kind & mark) != 0 ? 1 : 0;
    result->kind = RVK_BOOL;
}

// The key of a pair found by a walk (marks removed), undefined for none.
void ReturnKey(RValue* result, const DsPair* pair) {
    if (pair != nullptr)
        DS_ReturnUnmarked(result, &pair->key);
    else
        DS_ReturnUndefined(result);
}

void FindPrevious(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (const CDS_Map* map = Maps::Live(args)) ReturnKey(result, map->PreviousEntry(&args[1]));
}

void FindNext(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (const CDS_Map* map = Maps::Live(args)) ReturnKey(result, map->NextEntry(&args[1]));
}

void FindFirst(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (const CDS_Map* map = Maps::Live(args)) ReturnKey(result, map->FirstEntry());
}

void FindLast(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (const CDS_Map* map = Maps::Live(args)) ReturnKey(result, map->LastEntry());
}

// ds_map_read(map, text [, ignored]): a third argument is read as an integer and changes nothing. Memory
// refused leaves the map as it was and raises as Stored does.
void Read(RValue*, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    const int32_t id = Arg_GetInt32(args, 0);
    const char* text = Arg_GetString(args, 1);
    if (argc > 2) Arg_GetInt32(args, 2);
    CDS_Map* map = DS_Live(DS_MapTable, id);
    bool noMemory = false;
    if (map != nullptr && !map->ReadString(text, &noMemory) && noMemory)
        Code_RaiseErrorText("Out of memory: ds_map not read");
}

} // namespace

namespace {

// The secure map built-ins live above this layer (they write files and buffers); their rows sit here.
constexpr BuiltinRow kSecureRows[] = {
    {"ds_map_secure_save", 2, nullptr},
    {"ds_map_secure_load", 1, nullptr},
    {"ds_map_secure_load_buffer", 1, nullptr},
    {"ds_map_secure_save_buffer", 2, nullptr},
};

} // namespace

void DS_AddMapFunctions(const std::vector<BuiltinFunction>& bodies) {
    Function_Add("ds_map_create", Create, 0);
    Function_Add("ds_map_destroy", DS_Locked<Maps::DestroyInTable<DS_DestroyMap>, kDsId>, 1);
    Function_Add("ds_map_clear", DS_Locked<Clear, kDsId>, 1);
    Function_Add("ds_map_copy", DS_Locked<Copy, kDsIdAndNumber>, 2);
    Function_Add("ds_map_size", DS_Locked<Size, kDsId>, 1);
    Function_Add("ds_map_empty", DS_Locked<Empty, kDsId>, 1);
    Function_Add("ds_map_add", DS_Locked<Store<&CDS_Map::Add>, kDsId>, 3);
    Function_Add("ds_map_set", DS_Locked<Set, kDsId>, 3);
    Function_Add("ds_map_set_pre", DS_Locked<SetPre, kDsId>, 3);
    Function_Add("ds_map_set_post", DS_Locked<SetPost, kDsId>, 3);
    Function_Add("ds_map_add_list", DS_Locked<AddNested<CDS_List, DS_ListTable, DS_MARK_LIST>, kDsId>, 3);
    Function_Add("ds_map_add_map", DS_Locked<AddNested<CDS_Map, DS_MapTable, DS_MARK_MAP>, kDsId>, 3);
    Function_Add("ds_map_replace", DS_Locked<Store<&CDS_Map::Replace>, kDsId>, 3);
    Function_Add("ds_map_replace_list",
                 DS_Locked<ReplaceNested<CDS_List, DS_ListTable, DS_MARK_LIST>, kReplaceNested>, 3);
    Function_Add("ds_map_replace_map", DS_Locked<ReplaceNested<CDS_Map, DS_MapTable, DS_MARK_MAP>, kReplaceNested>,
                 3);
    Function_Add("ds_map_delete", DS_Locked<Delete, kDsId>, 2);
    Function_Add("ds_map_exists", DS_Locked<Exists, kDsId>, 2);
    Function_Add("ds_map_keys_to_array", DS_Locked<ToArray<true>, kDsId>, -1);
    Function_Add("ds_map_values_to_array", DS_Locked<ToArray<false>, kDsId>, -1);
    Function_Add("ds_map_find_value", DS_Locked<FindValue, kDsId>, 2);
    Function_Add("ds_map_is_map", DS_Locked<IsMarked<DS_MARK_MAP>, kDsId>, 2);
    Function_Add("ds_map_is_list", DS_Locked<IsMarked<DS_MARK_LIST>, kDsId>, 2);
    Function_Add("ds_map_find_previous", DS_Locked<FindPrevious, kDsId>, 2);
    Function_Add("ds_map_find_next", DS_Locked<FindNext, kDsId>, 2);
    Function_Add("ds_map_find_first", DS_Locked<FindFirst, kDsId>, 1);
    Function_Add("ds_map_find_last", DS_Locked<FindLast, kDsId>, 1);
    Function_Add("ds_map_write", DS_Locked<Maps::Write, kDsId>, 1);
    Function_Add("ds_map_read", DS_Locked<Read, kDsRead>, 2);
    Function_AddTable<kSecureRows>(bodies);
}
