/*
 * Turns plain numbers, texts and ids into values and stores them in maps and lists on behalf of
 * native callers. An entry that works on an existing container holds DsMutex from the id lookup to
 * the end of the change, since another thread could otherwise destroy the container in between.
 * Nested containers are stored as their id and then marked on the stored copy, which makes the
 * outer container their owner.
 */
#include "builtins/ds/ds_locked.h"

#include "base/console/console.h"
#include "base/threads/thread.h"
#include "builtins/ds/ds_list.h"
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_nested.h"
#include "builtins/ds/ds_tables.h"
#include "builtins/ds/ds_value.h"
#include "runtime/values/code_error.h"

namespace {

constexpr const char kNoStructure[] = "Data structure with index does not exist.";

// A script error on the main thread; a console line on any other, whose caller is native code.
void Report(const char* message) {
    if (Thread_IsMainThread())
        Code_RaiseErrorText(message);
    else
        ReleaseConsole().Output("%s\n", message);
}

// Call with DsMutex held, and keep it for as long as the returned pointer is used.
template <typename T> T* LiveOrReport(DsIdTable<T>& table, int32_t id) {
    T* container = table.Get(id);
    if (container == nullptr) Report(kNoStructure);
    return container;
}

bool AddToMap(int32_t mapId, const char* key, const RValue& value) {
    DsMutexLock lock;
    CDS_Map* map = DS_MapTable.Get(mapId);
    // A dead id is answered with false and no message, unlike the entries that go through
    // LiveOrReport.
    if (map == nullptr) return false;
    RValue name{};
    RValue_SetUndefined(&name);
    RValue_SetString(&name, key);
    const bool added = map->Add(&name, &value);
    // The map keeps its own copy of the key, so this one is released whether or not the pair was
    // added.
    DS_RemoveValue(&name);
    return added;
}

RValue Int64Value(int64_t number) {
    RValue value{};
    value.v64 = number;
    value.kind = RVK_INT64;
    return value;
}

} // namespace

bool DsMap_AddDoubleLocked(int32_t mapId, const char* key, double number) {
    RValue value{};
    RValue_SetReal(&value, number);
    return AddToMap(mapId, key, value);
}

bool DsMap_AddStringLocked(int32_t mapId, const char* key, const char* text) {
    RValue value{};
    RValue_SetUndefined(&value);
    RValue_SetString(&value, text);
    const bool added = AddToMap(mapId, key, value);
    // The text value holds a reference of its own, which has to be given up here; the number
    // entries have none to release.
    DS_RemoveValue(&value);
    return added;
}

bool DsMap_AddInt64Locked(int32_t mapId, const char* key, int64_t number, int32_t) {
    return AddToMap(mapId, key, Int64Value(number));
}

int32_t DsList_CreateNew() {
    return DS_AddList(new CDS_List());
}

void DsMap_AddListLocked(int32_t mapId, const char* key, int32_t listId) {
    DsMutexLock lock;
    CDS_Map* map = LiveOrReport(DS_MapTable, mapId);
    if (map == nullptr) return;
    if (!DS_ListTable.IsLive(listId)) {
        Report("Invalid list index for value");
        return;
    }
    RValue name{};
    RValue_SetUndefined(&name);
    RValue_SetString(&name, key);
    RValue value{};
    RValue_SetReal(&value, listId);
    // Marks only a pair added just now. When the key was present, its old value stays and must not
    // be marked as a list. Find is needed because the mark belongs on the map's copy, not on the
    // local value.
    if (map->Add(&name, &value))
        if (DsPair* pair = map->Find(&name)) DS_MarkNested(&pair->value, DS_MARK_LIST, map);
    DS_RemoveValue(&name);
}

void DsList_AddMapLocked(int32_t listId, int32_t mapId) {
    DsMutexLock lock;
    CDS_List* list = LiveOrReport(DS_ListTable, listId);
    if (list == nullptr) return;
    RValue value{};
    RValue_SetReal(&value, mapId);
    // Add reports no failure, so the count is compared. If it grew, the old count is the index of
    // the new item, the one to mark.
    const int32_t before = list->count;
    list->Add(&value);
    if (list->count > before) DS_MarkNested(list->GetItem(before), DS_MARK_MAP, list);
}

void DsMap_ClearLocked(int32_t mapId) {
    DsMutexLock lock;
    if (CDS_Map* map = LiveOrReport(DS_MapTable, mapId)) map->Clear();
}

void DsList_ClearLocked(int32_t listId) {
    DsMutexLock lock;
    // Clear takes DsMutex again on this thread, so the mutex has to allow nested holds.
    if (CDS_List* list = LiveOrReport(DS_ListTable, listId)) list->Clear();
}

void DsList_AddInt64(int32_t listId, int64_t number) {
    DsMutexLock lock;
    const RValue value = Int64Value(number);
    if (CDS_List* list = LiveOrReport(DS_ListTable, listId)) list->Add(&value);
}
