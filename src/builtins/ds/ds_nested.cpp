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
    int32_t id = -1;
    T* target = DS_NestedId(value, &id) ? table.Get(id) : nullptr;
    if (target == nullptr || target->markOwner != holder->serial || target->walking) return nullptr;
    return target;
}

} // namespace

bool DS_NestedId(const RValue* value, int32_t* id) {
    switch (RValue_GetKind(value)) {
    case RVK_NUMBER:
    case RVK_BOOL:
    case RVK_INT32:
    case RVK_INT64:
    case RVK_REF:
        // hazards: no-script: a number kind converts without script code.
        *id = RValue_ToInt32(value);
        return true;
    case RVK_STRING:
        return String_TryToInt32(RValue_StringOrEmpty(value), id);
    default:
        return false;
    }
}

DsNestable::DsNestable() : serial(s_nextSerial.fetch_add(1, std::memory_order_relaxed)) {}

void DS_MarkNested(RValue* stored, uint32_t mark, const DsNestable* holder) {
    DsMutexLock lock;
    stored->kind |= mark;
    int32_t id = -1;
    if (!DS_NestedId(stored, &id)) return;
    DsNestable* target = nullptr;
    if (mark & DS_MARK_MAP)
        target = DS_MapTable.Get(id);
    else if (mark & DS_MARK_LIST)
        target = DS_ListTable.Get(id);
    // A mark to itself owns nothing: a container is never destroyed through its own values.
    if (target != nullptr && target != holder) target->markOwner = holder->serial;
}

void DS_DestroyMarked(const RValue* value, const DsNestable* holder) {
    if ((value->kind & DS_MARKS) == 0) return;
    DsMutexLock lock;
    int32_t id = -1;
    if (!DS_NestedId(value, &id)) return;
    if (value->kind & DS_MARK_MAP) {
        if (OwnedTarget(DS_MapTable, value, holder) != nullptr) DS_DestroyMap(id);
    } else if (OwnedTarget(DS_ListTable, value, holder) != nullptr) {
        DS_DestroyList(id);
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
