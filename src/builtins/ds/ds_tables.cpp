/*
 * Keeps the six id tables and registers, finds, counts and destroys containers through them. New
 * maps and lists pass through AddLocked, which owns the container until a slot holds it. Map and
 * list functions take the mutex themselves; those of the other four kinds do not, except that
 * DS_Exists and DS_FreeAll hold it whatever the kind. A per-thread depth counter runs beside the
 * mutex and tells a thread how often it holds it.
 */
#include "builtins/ds/ds_tables.h"

#include "base/threads/mutex.h"
#include "builtins/ds/ds_grid.h"
#include "builtins/ds/ds_list.h"
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_nested.h"
#include "builtins/ds/ds_priority.h"
#include "builtins/ds/ds_queue.h"
#include "builtins/ds/ds_stack.h"
#include "builtins/ds/ds_value.h"
#include "runtime/state/async_load.h"

#include <memory>

DsIdTable<CDS_Map> DS_MapTable;
DsIdTable<CDS_List> DS_ListTable;
DsIdTable<CDS_Stack> DS_StackTable;
DsIdTable<CDS_Queue> DS_QueueTable;
DsIdTable<CDS_Priority> DS_PriorityTable;
DsIdTable<CDS_Grid> DS_GridTable;

namespace {

// The times this thread took "DsMutex" and has not left it yet.
thread_local int32_t t_heldDepth = 0;

// Made on first use by whichever thread needs it, and kept for the life of the process.
Mutex& DsMutex() {
    // Allocated and never deleted, so code that runs during process exit can still lock it.
    static Mutex* mutex = new Mutex("DsMutex");
    return *mutex;
}

template <typename T> int32_t AddLocked(DsIdTable<T>& table, T* container) {
    // Deleted when the table cannot take it, also when the refusal of its growth raises.
    std::unique_ptr<T> owned(container);
    DsMutexLock lock;
    const int32_t id = table.Add(container);
    // The slot owns the container from here. On -1 it stays with owned, which is declared before
    // lock and so deletes it after the mutex is left.
    if (id >= 0) owned.release();
    return id;
}

template <typename T> void DestroyAll(DsIdTable<T>& table) {
    // Take empties the slot before the destructor runs, so code called from the destructor finds
    // the id no longer live.
    for (int32_t id = 0; id < table.length; ++id)
        delete table.Take(id);
}

} // namespace

void DsMutex_Lock() {
    DsMutex().Lock();
    ++t_heldDepth;
}

void DsMutex_Unlock() {
    // Lowered while the mutex is still held, the mirror of DsMutex_Lock; two nested locks read 2,
    // then 1, then 0.
    --t_heldDepth;
    DsMutex().Unlock();
}

int32_t DsMutex_HeldByThisThread() {
    return t_heldDepth;
}

int32_t DS_AddMap(CDS_Map* map) {
    return AddLocked(DS_MapTable, map);
}

int32_t DS_AddList(CDS_List* list) {
    return AddLocked(DS_ListTable, list);
}

CDS_Map* DS_GetMap(int32_t id) {
    // Covers the lookup only. A caller that must keep the map from being destroyed by another
    // thread holds DsMutex around the call and its use of the map.
    DsMutexLock lock;
    return DS_MapTable.Get(id);
}

CDS_Stack** DS_GetStackTable(int32_t* length) {
    *length = DS_StackTable.length;
    return DS_StackTable.slots;
}

CDS_Queue** DS_GetQueueTable(int32_t* length) {
    *length = DS_QueueTable.length;
    return DS_QueueTable.slots;
}

CDS_Priority** DS_GetPriorityTable(int32_t* length) {
    *length = DS_PriorityTable.length;
    return DS_PriorityTable.slots;
}

CDS_Grid** DS_GetGridTable(int32_t* length) {
    *length = DS_GridTable.length;
    return DS_GridTable.slots;
}

int32_t DS_CountMaps(int32_t* highest, int32_t* length) {
    DsMutexLock lock;
    return DS_MapTable.Count(highest, length);
}

int32_t DS_CountLists(int32_t* highest, int32_t* length) {
    DsMutexLock lock;
    return DS_ListTable.Count(highest, length);
}

int32_t DS_CountStacks(int32_t* highest, int32_t* length) {
    return DS_StackTable.Count(highest, length);
}

int32_t DS_CountQueues(int32_t* highest, int32_t* length) {
    return DS_QueueTable.Count(highest, length);
}

int32_t DS_CountPriorities(int32_t* highest, int32_t* length) {
    return DS_PriorityTable.Count(highest, length);
}

int32_t DS_CountGrids(int32_t* highest, int32_t* length) {
    return DS_GridTable.Count(highest, length);
}

bool DS_Exists(int32_t id, int32_t kind) {
    DsMutexLock lock;
    switch (kind) {
    case DS_KIND_MAP:
        return DS_MapTable.IsLive(id);
    case DS_KIND_LIST:
        return DS_ListTable.IsLive(id);
    case DS_KIND_STACK:
        return DS_StackTable.IsLive(id);
    case DS_KIND_QUEUE:
        return DS_QueueTable.IsLive(id);
    case DS_KIND_GRID:
        return DS_GridTable.IsLive(id);
    case DS_KIND_PRIORITY:
        return DS_PriorityTable.IsLive(id);
    default:
        return false;
    }
}

void DS_FreeAll() {
    DsMutexLock lock;
    for (int32_t id = 0; id < DS_MapTable.length; ++id)
        DS_DestroyMap(id);
    for (int32_t id = 0; id < DS_ListTable.length; ++id)
        DS_DestroyList(id);
    DestroyAll(DS_StackTable);
    DestroyAll(DS_QueueTable);
    DestroyAll(DS_GridTable);
    DestroyAll(DS_PriorityTable);
    // Negative ids are not live in a table, so -1 names no map.
    g_AsyncLoadMap = -1;
}
