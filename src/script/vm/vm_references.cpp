#include "script/vm/vm_references.h"

#include <cstring>
#include <memory>
#include <vector>

#include "runtime/gc/gc_generation.h"
#include "runtime/gc/gc_roots.h"
#include "runtime/values/own_slot.h"
#include "runtime/values/qx_object.h"
#include "script/vm/vm_frame.h"
#include "script/vm/vm_stack.h"

namespace {

struct Record {
    RefDynamicArrayOfRValue* array = nullptr; // an element reference's array
    QXObjectBase* holder = nullptr;           // a variable reference's object (index: the variable's id)
    RValue* slot = nullptr;                   // the value of a variable of no known object
    int32_t index = 0;
    // An argument reference's invocation and the distance of the argument from the top end of its
    // stack block. Arguments lie unaligned on the stack: the argument is followed through a copy in
    // value, stored back when the reference is dropped if the instruction changed it (loaded is the
    // argument as it was followed).
    VMExecContext* context = nullptr;
    int32_t distance = 0;
    RValue value{};
    RValue loaded{};
    bool followed = false;
    bool held = false;
    Record* nextFree = nullptr;
};

// Records come in blocks that never move, so an item's address names its record for as long as it
// lives; a pointer value is a reference only when it is the address of a held record.
constexpr int32_t kBlockRecords = 256;

struct Table {
    std::vector<std::unique_ptr<Record[]>> blocks;
    Record* freeList = nullptr;
    int32_t held = 0;
};

Table& References() {
    static Table table;
    return table;
}

void CollectRoots(GCGeneration& record) {
    for (const std::unique_ptr<Record[]>& block : References().blocks)
        for (int32_t i = 0; i < kBlockRecords; ++i)
            if (block[i].held) {
                if (block[i].array != nullptr) record.AddRoot(block[i].array);
                if (block[i].holder != nullptr) record.AddRoot(block[i].holder);
            }
}

Record* Take() {
    Table& table = References();
    if (table.freeList == nullptr) {
        GC_AddRootSource(CollectRoots);
        // The block takes its place in the table before its records go on the free list: a refusal of
        // that place leaves no record of a freed block free.
        table.blocks.push_back(std::make_unique<Record[]>(kBlockRecords));
        Record* block = table.blocks.back().get();
        for (int32_t i = kBlockRecords; i-- > 0;) {
            block[i].nextFree = table.freeList;
            table.freeList = &block[i];
        }
    }
    Record* record = table.freeList;
    table.freeList = record->nextFree;
    record->held = true;
    ++table.held;
    return record;
}

void Point(RValue* item, Record* record) {
    item->ptr = record;
    item->flags = 0;
    item->kind = RVK_PTR;
}

// The held record at the item's address, or null.
Record* Find(const RValue* item) {
    if (RValue_GetKind(item) != RVK_PTR || item->ptr == nullptr) return nullptr;
    const auto address = reinterpret_cast<uintptr_t>(item->ptr);
    for (const std::unique_ptr<Record[]>& block : References().blocks) {
        const auto first = reinterpret_cast<uintptr_t>(block.get());
        if (address < first || address >= first + sizeof(Record) * kBlockRecords) continue;
        // An address inside a record but not at its start is no item this table made.
        if ((address - first) % sizeof(Record) != 0) return nullptr;
        Record* record = &block[static_cast<size_t>((address - first) / sizeof(Record))];
        return record->held ? record : nullptr;
    }
    return nullptr;
}

// The argument's place now, or null when its invocation has ended or the place lies outside its stack.
uint8_t* ArgumentAt(const Record* record) {
    for (const VMExecContext* context = g_pCurrentExecContext; context != nullptr;
         context = context->previous) {
        if (context != record->context) continue;
        if (record->distance < static_cast<int32_t>(sizeof(RValue)) || record->distance > context->stackSize)
            return nullptr;
        return VM_AddressAt(context, record->distance);
    }
    return nullptr;
}

void Release(Record* record) {
    Table& table = References();
    *record = Record{};
    record->nextFree = table.freeList;
    table.freeList = record;
    --table.held;
}

} // namespace

void VM_MakeElementReference(RValue* item, RefDynamicArrayOfRValue* array, int32_t index) {
    Record* record = Take();
    record->array = array;
    record->index = index;
    Point(item, record);
}

void VM_MakeVariableReference(RValue* item, RValue* slot) {
    Record* record = Take();
    record->slot = slot;
    Point(item, record);
}

void VM_MakeArgumentReference(RValue* item, VMExecContext* context, const uint8_t* argument) {
    Record* record = Take();
    record->context = context;
    record->distance = VM_DistanceFromTop(context, argument);
    Point(item, record);
}

void VM_MakeReferenceOf(RValue* item, int32_t index) {
    if (RValue_GetKind(item) != RVK_PTR || item->ptr == nullptr || item->ptr != g_pLastWriteReference) return;
    RefDynamicArrayOfRValue* array = g_pCurrentArrayContainer;
    const WriteVariable variable = g_LastWriteVariable;
    if (index != ARRAY_INDEX_NONE && array != nullptr && index >= 0 && index < array->length &&
        item->ptr == &array->items[index]) {
        VM_MakeElementReference(item, array, index);
    } else if (index == ARRAY_INDEX_NONE && variable.holder != nullptr &&
               Object_FindOwnSlot(variable.holder, variable.id) == item->ptr) {
        Record* record = Take();
        record->holder = variable.holder;
        record->index = variable.id;
        Point(item, record);
    } else {
        VM_MakeVariableReference(item, static_cast<RValue*>(item->ptr));
    }
}

RValue* VM_FollowReference(const RValue* item, RefDynamicArrayOfRValue** container) {
    *container = nullptr;
    Record* record = Find(item);
    if (record == nullptr) return nullptr;
    if (record->context != nullptr) {
        const uint8_t* argument = ArgumentAt(record);
        if (argument == nullptr) return nullptr;
        record->value = VM_LoadValue(argument);
        record->loaded = record->value;
        record->followed = true;
        return &record->value;
    }
    if (record->holder != nullptr) return record->holder->GetOrCreateSlotById(record->index);
    if (record->array == nullptr) return record->slot;
    RefDynamicArrayOfRValue* array = record->array;
    if (record->index >= array->length) {
        g_ArrayIndexError = {1, record->index, 0, array->length, -1};
        return nullptr;
    }
    *container = array;
    return &array->items[record->index];
}

void VM_DropReference(const RValue* item) {
    Record* record = Find(item);
    if (record == nullptr) return;
    if (record->followed && std::memcmp(&record->value, &record->loaded, sizeof(RValue)) != 0) {
        if (uint8_t* argument = ArgumentAt(record)) VM_StoreValue(argument, record->value);
    }
    Release(record);
}

void VM_ForgetReferences() {
    Table& table = References();
    if (table.held == 0) return;
    for (const std::unique_ptr<Record[]>& block : table.blocks)
        for (int32_t i = 0; i < kBlockRecords; ++i)
            if (block[i].held) Release(&block[i]);
}

int32_t VM_ReferenceCount() {
    return References().held;
}
