#include "builtins/ds/ds_nested.h"

#include "builtins/ds/ds_list.h"
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_tables.h"
#include "builtins/ds/ds_value.h"
#include "runtime/conversions/value_convert.h"

#include <atomic>

namespace {

std::atomic<uint64_t> s_nextSerial{1};

// The container a marked value names in table, when holder owns it and it is not being walked.
template <typename T> T* OwnedTarget(DsIdTable<T>& table, const RValue* value, const DsNestable* holder) {
    T* target = table.Get(RValue_ToInt32(value));
    if (target == nullptr || target->markOwner != holder->serial || target->walking) return nullptr;
    return target;
}

} // namespace

DsNestable::DsNestable() : serial(s_nextSerial.fetch_add(1, std::memory_order_relaxed)) {}

void DS_MarkNested(RValue* stored, uint32_t mark, const DsNestable* holder) {
    DsMutexLock lock;
    stored->kind |= mark;
    DsNestable* target = nullptr;
    if (mark & DS_MARK_MAP)
        target = DS_MapTable.Get(RValue_ToInt32(stored));
    else if (mark & DS_MARK_LIST)
        target = DS_ListTable.Get(RValue_ToInt32(stored));
    // A mark to itself owns nothing: a container is never destroyed through its own values.
    if (target != nullptr && target != holder) target->markOwner = holder->serial;
}

void DS_DestroyMarked(const RValue* value, const DsNestable* holder) {
    if ((value->kind & DS_MARKS) == 0) return;
    DsMutexLock lock;
    if (value->kind & DS_MARK_MAP) {
        if (OwnedTarget(DS_MapTable, value, holder) != nullptr) DS_DestroyMap(RValue_ToInt32(value));
    } else if (OwnedTarget(DS_ListTable, value, holder) != nullptr) {
        DS_DestroyList(RValue_ToInt32(value));
    }
}

void DS_DestroyMap(int32_t id) {
    DsMutexLock lock;
    delete DS_MapTable.Take(id);
}

void DS_DestroyList(int32_t id) {
    DsMutexLock lock;
    delete DS_ListTable.Take(id);
}
