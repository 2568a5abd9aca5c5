// The six data-structure id tables and "DsMutex".
//
// Scripts hold a container's id, an index into the table of its kind. An id is live when it lies
// below the table's length and its slot is not null; the slot holds the only owning pointer. Ids are
// handed out lowest free slot first and reused at once after a destroy; the slot arrays only grow. Ids are
// per kind: a map and a list may both have id 0.
//
// "DsMutex" (recursive) guards the map and list tables (their lengths and slots, which other threads'
// maps and lists move) and every container reached through them, and ds_exists; take it with
// DsMutexLock, which also leaves it when a script error passes. The other tables are main-thread only.
#pragma once

#include "base/memory/memory_manager.h"

#include <algorithm>
#include <cstdint>

class CDS_Map;
class CDS_List;
class CDS_Stack;
class CDS_Queue;
class CDS_Priority;
class CDS_Grid;

template <typename T> struct DsIdTable {
    T** slots = nullptr;
    int32_t length = 0;   // every id ever handed out lies below it
    int32_t capacity = 0; // slots allocated
    int32_t freeFrom = 0; // no slot below it is free

    bool IsLive(int32_t id) const { return id >= 0 && id < length && slots[id] != nullptr; }
    T* Get(int32_t id) const { return IsLive(id) ? slots[id] : nullptr; }

    // Stores the container in the lowest free slot (growing the array when none is free) and answers its
    // id; -1 when the array cannot grow. The array grows by 16 slots, or by half its size once that is
    // more, so a table of many ids is not copied for every sixteenth.
    [[nodiscard]] int32_t Add(T* container) {
        for (int32_t id = freeFrom; id < length; ++id) {
            if (slots[id] == nullptr) {
                slots[id] = container;
                freeFrom = id + 1;
                return id;
            }
        }
        if (length >= capacity) {
            const int64_t grown = int64_t{length} + std::max<int64_t>(16, capacity / 2);
            if (grown > INT32_MAX || MemoryManager_ReallocInPlace(reinterpret_cast<void**>(&slots),
                                                                  sizeof(T*) * static_cast<size_t>(grown),
                                                                  __FILE__, __LINE__) == nullptr)
                return -1;
            capacity = static_cast<int32_t>(grown);
        }
        slots[length] = container;
        freeFrom = length + 1;
        return length++;
    }

    // Empties a live id's slot and answers its container; null for an id that is not live.
    T* Take(int32_t id) {
        if (!IsLive(id)) return nullptr;
        T* container = slots[id];
        slots[id] = nullptr;
        freeFrom = std::min(freeFrom, id);
        return container;
    }

    // The number of live ids; *highest becomes the highest live id (-1 when none), *tableLength the
    // table's length.
    int32_t Count(int32_t* highest, int32_t* tableLength) const {
        int32_t live = 0;
        *highest = -1;
        *tableLength = length;
        for (int32_t id = 0; id < length; ++id) {
            if (slots[id] == nullptr) continue;
            ++live;
            *highest = id;
        }
        return live;
    }
};

extern DsIdTable<CDS_Map> DS_MapTable;
extern DsIdTable<CDS_List> DS_ListTable;
extern DsIdTable<CDS_Stack> DS_StackTable;
extern DsIdTable<CDS_Queue> DS_QueueTable;
extern DsIdTable<CDS_Priority> DS_PriorityTable;
extern DsIdTable<CDS_Grid> DS_GridTable;

void DsMutex_Lock();
void DsMutex_Unlock();
// How many times the calling thread holds "DsMutex" now (0 when it does not).
int32_t DsMutex_HeldByThisThread();

class DsMutexLock {
  public:
    DsMutexLock() { DsMutex_Lock(); }
    ~DsMutexLock() { DsMutex_Unlock(); }
    DsMutexLock(const DsMutexLock&) = delete;
    DsMutexLock& operator=(const DsMutexLock&) = delete;
};

// Stores a new map (or list) in a free slot within one holding of DsMutex and answers its id; -1, with
// the container deleted, when the table cannot grow.
[[nodiscard]] int32_t DS_AddMap(CDS_Map* map);
int32_t DS_AddList(CDS_List* list);

// The map of a live id, read under DsMutex; null otherwise.
CDS_Map* DS_GetMap(int32_t id);

// The slot arrays of the main-thread tables and their lengths, for the debugger's views and the
// shut-down.
CDS_Stack** DS_GetStackTable(int32_t* length);
CDS_Queue** DS_GetQueueTable(int32_t* length);
CDS_Priority** DS_GetPriorityTable(int32_t* length);
CDS_Grid** DS_GetGridTable(int32_t* length);

// Live ids of each kind, with the highest live id (-1 when none) and the table's length.
int32_t DS_CountMaps(int32_t* highest, int32_t* length);
int32_t DS_CountLists(int32_t* highest, int32_t* length);
int32_t DS_CountStacks(int32_t* highest, int32_t* length);
int32_t DS_CountQueues(int32_t* highest, int32_t* length);
int32_t DS_CountPriorities(int32_t* highest, int32_t* length);
int32_t DS_CountGrids(int32_t* highest, int32_t* length);

// Whether id is live in the table of kind (1 map .. 6 priority); false for any other kind. Under
// DsMutex.
bool DS_Exists(int32_t id, int32_t kind);

// Shut-down, under DsMutex: destroys every map, list, stack, queue and priority queue, emptying their
// slots (the arrays stay), and sets async_load back to -1.
void DS_FreeAll();
