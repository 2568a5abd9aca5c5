/*
 * Walks every live data structure and reports each broken rule to the given report, changing
 * nothing itself. For each id table, the counts and slots are tested first; then every container
 * found is noted in a shared list and handed to the check of its kind. Those checks test sizes and
 * links before reading any values, because a wrong count would lead the reading outside the
 * storage. Each check ends by comparing the collector proxy with what the container holds. The
 * shared list is searched last, once all the tables have added to it.
 */
#include "builtins/ds/ds_integrity.h"

#include "base/integrity/integrity_check.h"
#include "builtins/ds/ds_grid.h"
#include "builtins/ds/ds_list.h"
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_priority.h"
#include "builtins/ds/ds_proxy.h"
#include "builtins/ds/ds_queue.h"
#include "builtins/ds/ds_stack.h"
#include "builtins/ds/ds_tables.h"
#include "builtins/ds/ds_value.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// A count of 0 reads nothing, so a container without storage may pass null here.
bool AnyCollectable(const RValue* values, int64_t count) {
    for (int64_t i = 0; i < count; ++i)
        if (DS_IsCollectable(&values[i])) return true;
    return false;
}

// The proxy names its own container and kind; a container holding a collectable value has one.
void CheckProxy(IntegrityReport& report, int32_t id, const char* kind, const DS_GCProxy* proxy, int32_t dsKind,
                const void* container, bool holdsCollectable) {
    // Tests identity even when nothing collectable is held: a proxy may outlive the need for it,
    // but must still point back at this container.
    if (proxy != nullptr && (proxy->proxiedKind != dsKind || proxy->container != container))
        report.Broken(id, "%s's collector proxy is of kind %d for another container", kind, proxy->proxiedKind);
    if (proxy == nullptr && holdsCollectable)
        report.Broken(id, "%s holds a collectable value but has no collector proxy", kind);
}

// CDS_List::Clear sets and resets this flag while holding DsMutex, and the check holds it too, so
// a clear running on another thread is not mistaken for a flag left set.
void CheckWalking(IntegrityReport& report, int32_t id, const char* kind, const DsNestable& container) {
    if (container.walking) report.Broken(id, "%s is flagged as walked by a clear at rest", kind);
}

// Slot storage of a capacity: none is needed for 0, and a capacity is never negative.
void CheckSlots(IntegrityReport& report, int32_t id, const char* kind, const void* items, int32_t capacity,
                int32_t count) {
    // Storage is judged only once the counts agree. A capacity of 0 with null items, as in a new
    // list, is correct.
    if (capacity < 0 || count < 0 || count > capacity)
        report.Broken(id, "%s counts %d items in a capacity of %d", kind, count, capacity);
    else if (capacity > 0 && items == nullptr)
        report.Broken(id, "%s has a capacity of %d but no storage", kind, capacity);
}

void CheckMap(IntegrityReport& report, int32_t id, const CDS_Map& map) {
    CheckWalking(report, id, "map", map);
    if (map.setAside != nullptr) report.Broken(id, "map keeps a refill's old content aside at rest");
    // Everything below reads through the table, so the check of this map ends here.
    if (map.table == nullptr) {
        report.Broken(id, "map has no table");
        return;
    }
    const CDS_Map::Table& table = *map.table;
    const auto mask = static_cast<uint32_t>(table.mask);
    int64_t walked = 0;
    bool collectable = false;
    const CDS_Map::Table::Node* previous = nullptr;
    for (const CDS_Map::Table::Node* node = table.First(); node != nullptr; node = table.Next(node)) {
        // Bounds the walk, since a chain linked back on itself would never end. With a count of 3,
        // the fourth node visited is reported and the rest of this map's check is skipped.
        if (++walked > table.count) {
            report.Broken(id, "map's chains hold more nodes than its count of %d", table.count);
            return;
        }
        // Equal buckets are fine, being one chain. With a mask of 7, a node of hash 17 (bucket 1)
        // after one of hash 10 (bucket 2) is reported.
        if (previous != nullptr && (node->hash & mask) < (previous->hash & mask))
            report.Broken(id, "map's node of bucket %u comes after one of bucket %u", node->hash & mask,
                          previous->hash & mask);
        // A node that starts a chain is the head of its own bucket's chain.
        if ((previous == nullptr || previous->next == nullptr) && table.Head(node->hash) != node)
            report.Broken(id, "map's chain starting with hash %08x is not the head of bucket %u", node->hash,
                          node->hash & mask);
        // The hash is worked out again from the key, which finds a key that changed after its node
        // was filed.
        if (CDS_Map::HashKey(&node->data.key) != node->hash)
            report.Broken(id, "map's node carries hash %08x, its key hashes to %08x", node->hash,
                          CDS_Map::HashKey(&node->data.key));
        // Gathered during the same walk, so the proxy test at the end needs no second pass over
        // the nodes.
        collectable = collectable || DS_IsCollectable(&node->data.key) || DS_IsCollectable(&node->data.value);
        previous = node;
    }
    // A surplus has already returned from inside the loop, so for a count of 0 or more a
    // difference here means too few: a count of 5 with only 4 nodes reachable.
    if (walked != table.count)
        report.Broken(id, "map counts %d pairs but its chains hold %lld", table.count, static_cast<long long>(walked));
    // A negative answer means that the map keeps no lookup index at present, so there is nothing
    // to compare.
    const int64_t indexed = map.IndexedCount();
    if (indexed >= 0 && indexed != table.count)
        report.Broken(id, "map's lookup index holds %lld nodes of its %d", static_cast<long long>(indexed), table.count);
    CheckProxy(report, id, "map", map.proxy, DS_KIND_MAP, &map, collectable);
}

void CheckList(IntegrityReport& report, int32_t id, const CDS_List& list) {
    CheckWalking(report, id, "list", list);
    CheckSlots(report, id, "list", list.items, list.capacity, list.count);
    // The items are read only when count and storage fit together. Otherwise the list passes as
    // holding nothing collectable, and only an existing proxy is still tested.
    const bool whole = list.count >= 0 && list.count <= list.capacity && (list.capacity == 0 || list.items != nullptr);
    CheckProxy(report, id, "list", list.proxy, DS_KIND_LIST, &list, whole && AnyCollectable(list.items, list.count));
}

void CheckStack(IntegrityReport& report, int32_t id, const CDS_Stack& stack) {
    CheckSlots(report, id, "stack", stack.items, stack.capacity, stack.count);
    // The same guard as for a list: the values are left unread after a failed slot check.
    const bool whole =
        stack.count >= 0 && stack.count <= stack.capacity && (stack.capacity == 0 || stack.items != nullptr);
    CheckProxy(report, id, "stack", stack.proxy, DS_KIND_STACK, &stack,
               whole && AnyCollectable(stack.items, stack.count));
}

void CheckQueue(IntegrityReport& report, int32_t id, const CDS_Queue& queue) {
    // The live items are those from head up to, but not including, end: head 2 and end 5 mean
    // three items starting at items + 2. Both ends must be in order before that difference can
    // serve as a count.
    const bool ordered = queue.head >= 0 && queue.head <= queue.end && queue.end <= queue.capacity;
    if (!ordered)
        report.Broken(id, "queue's head %d, end %d and capacity %d are out of order", queue.head, queue.end,
                      queue.capacity);
    else if (queue.capacity > 0 && queue.items == nullptr)
        report.Broken(id, "queue has a capacity of %d but no storage", queue.capacity);
    const bool whole = ordered && (queue.capacity == 0 || queue.items != nullptr);
    CheckProxy(report, id, "queue", queue.proxy, DS_KIND_QUEUE, &queue,
               whole && AnyCollectable(queue.items + queue.head, queue.end - queue.head));
}

// Values and priorities are parallel arrays sharing one count, so each is checked against it
// separately and either may hold the collectable value.
void CheckPriority(IntegrityReport& report, int32_t id, const CDS_Priority& priority) {
    if (priority.valueCapacity != priority.priorityCapacity)
        report.Broken(id, "priority queue's values have a capacity of %d, its priorities %d",
                      priority.valueCapacity, priority.priorityCapacity);
    CheckSlots(report, id, "priority queue's values", priority.values, priority.valueCapacity, priority.count);
    CheckSlots(report, id, "priority queue's priorities", priority.priorities, priority.priorityCapacity,
               priority.count);
    // The smaller capacity limits the reading of both arrays. With capacities of 32 and 16 and a
    // count of 20, neither is read, since the priorities would be overrun.
    const int32_t capacity = std::min(priority.valueCapacity, priority.priorityCapacity);
    const bool whole = priority.count >= 0 && priority.count <= capacity &&
                       (capacity == 0 || (priority.values != nullptr && priority.priorities != nullptr));
    CheckProxy(report, id, "priority queue", priority.proxy, DS_KIND_PRIORITY, &priority,
               whole && (AnyCollectable(priority.values, priority.count) ||
                         AnyCollectable(priority.priorities, priority.count)));
}

void CheckGrid(IntegrityReport& report, int32_t id, const CDS_Grid& grid) {
    const bool hasSize = grid.width >= 1 && grid.height >= 1;
    // Multiplied in 64 bits: 65536 x 65536 gives 4294967296 and is reported, where a 32-bit
    // product could not hold it.
    if (hasSize && int64_t{grid.width} * grid.height > INT32_MAX)
        report.Broken(id, "grid of %d x %d has more cells than a 32-bit count", grid.width, grid.height);
    // Reports a mismatch either way. A 0 x 5 grid without cells is correct, as a grid keeps the
    // size it was given.
    if (hasSize != (grid.cells != nullptr))
        report.Broken(id, "grid of %d x %d %s cells", grid.width, grid.height,
                      grid.cells != nullptr ? "holds" : "holds no");
    // CellCount answers 0 when there are no cells, so a null array is never read.
    CheckProxy(report, id, "grid", grid.proxy, DS_KIND_GRID, &grid, AnyCollectable(grid.cells, grid.CellCount()));
}

// The table's counts and slots, then each container; every container seen goes into seen.
template <typename T, typename Check>
void CheckTable(IntegrityReport& report, const char* kind, const DsIdTable<T>& table, Check check,
                std::vector<const void*>& seen) {
    // Without a believable length and slots the ids cannot be walked, so this table is given up
    // and its containers are not noted in seen.
    if (table.length < 0 || table.length > table.capacity || (table.capacity > 0 && table.slots == nullptr)) {
        report.Broken(-1, "%s table's length %d does not fit its %d slots", kind, table.length, table.capacity);
        return;
    }
    // A mark equal to the length is allowed: it says that no slot below the length is free.
    if (table.freeFrom < 0 || table.freeFrom > table.length)
        report.Broken(-1, "%s table's first free mark %d lies outside its length %d", kind, table.freeFrom,
                      table.length);
    for (int32_t id = 0; id < table.length; ++id) {
        const T* container = table.slots[id];
        // Empty slots are normal from the mark upwards. With a mark of 3, an empty slot 1 is
        // reported and an empty slot 4 is not.
        if (container == nullptr) {
            if (id < table.freeFrom)
                report.Broken(id, "%s slot is free below the table's first free mark %d", kind, table.freeFrom);
            continue;
        }
        // Stored as plain addresses, so that containers of different kinds can be compared with
        // each other.
        seen.push_back(container);
        check(report, id, *container);
    }
}

} // namespace

void DS_CheckIntegrity(IntegrityReport& report) {
    // Asked before the lock below is taken, which would otherwise be counted as well.
    if (const int32_t held = DsMutex_HeldByThisThread(); held != 0)
        report.Broken(-1, "DsMutex is held %d times by the checking thread at rest", held);
    std::vector<const void*> seen;
    {
        // Other threads change maps and lists under this mutex, so both tables are read within one
        // hold of it. The scope releases it before the remaining four tables.
        DsMutexLock lock;
        CheckTable(report, "map", DS_MapTable, CheckMap, seen);
        CheckTable(report, "list", DS_ListTable, CheckList, seen);
    }
    CheckTable(report, "stack", DS_StackTable, CheckStack, seen);
    CheckTable(report, "queue", DS_QueueTable, CheckQueue, seen);
    CheckTable(report, "priority", DS_PriorityTable, CheckPriority, seen);
    CheckTable(report, "grid", DS_GridTable, CheckGrid, seen);
    // Sorting puts equal addresses side by side, so one pass over neighbours finds a container
    // held twice, whether in one table or in two.
    std::sort(seen.begin(), seen.end());
    if (std::adjacent_find(seen.begin(), seen.end()) != seen.end())
        report.Broken(-1, "a container sits in two slots");
}
