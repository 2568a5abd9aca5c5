// Making a value hold a writable array (shared by the element write, the copy-on-write address and
// the nested write):
// 1. a value without an array gets a new one;
// 2. an array that a writer other than its owner reaches is cloned first: by the element write and
//    the copy-on-write address only while other values share it (count not 1), by the nested write
//    whenever the owner differs;
// 3. an unowned array takes the current self as owner;
// 4. an immutable array refuses the write;
// 5. writing beyond the end grows the element block, zero-filled so that new elements read as the
//    number 0; an index whose length would not fit in 32 bits is an index error before anything
//    changes.
#include "runtime/values/ref_array.h"

#include <cstddef>

#include "base/memory/memory_manager.h"
#include "runtime/values/code_error.h"
#include "runtime/values/compiled_code.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_thread.h"
#include "runtime/values/property_accessor.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/variable_access.h"

ArrayIndexError g_ArrayIndexError = {0, 0, 0, 0, -1};
bool g_ArrayCopyOnWrite = true;
RefDynamicArrayOfRValue* g_pCurrentArrayContainer = nullptr;
const RValue* g_pLastWriteReference = nullptr;
WriteVariable g_LastWriteVariable;

namespace {

void SetIndexError(int32_t index, const RefDynamicArrayOfRValue* array) {
    g_ArrayIndexError = {1, index, 0, array == nullptr ? 0 : array->length, -1};
}

// Grows array to length elements; value, when it points into the old block, is moved to the same
// element of the new one. False when memory runs out.
bool Grow(RefDynamicArrayOfRValue* array, int32_t length, const RValue** value) {
    RValue* old = array->items;
    const bool inside = value != nullptr && old != nullptr && *value >= old && *value < old + array->length;
    const ptrdiff_t at = inside ? *value - old : 0;
    void* grown =
        MemoryManager_Realloc(old, sizeof(RValue) * static_cast<size_t>(length), __FILE__, __LINE__);
    if (grown == nullptr) return false;
    array->items = static_cast<RValue*>(grown);
    array->length = length;
    if (inside) *value = array->items + at;
    return true;
}

enum class CloneWhen { Shared, OwnerDiffers };

// Steps 1 to 5 above for value[index]; answers the array, or null when the write is refused or
// memory runs out. holder is the write barrier's holder for a new or cloned array.
RefDynamicArrayOfRValue* MakeWritable(RValue* value, int32_t index, CloneWhen when, QXObjectBase* holder,
                                      const RValue** source) {
    RefDynamicArrayOfRValue* array = RValue_GetKind(value) == RVK_ARRAY ? value->arr : nullptr;
    if (index >= REFARRAY_INDEX_LIMIT) {
        SetIndexError(index, array);
        return nullptr;
    }
    if (array == nullptr) {
        // Made and grown aside: a refusal, raised or answered, leaves the value as it was.
        RefDynamicArrayOfRValue* made = RefArray_New();
        if (!Grow(made, index + 1, nullptr)) return nullptr;
        RValue_FreeAndSetUndefined(value);
        array = made;
        value->arr = array;
        value->kind = RVK_ARRAY;
        GC_WriteBarrier(holder, array);
    } else if (g_ArrayCopyOnWrite && array->owner != Array_CurrentOwner() &&
               (when == CloneWhen::OwnerDiffers || array->refCount != 1)) {
        RefDynamicArrayOfRValue* clone = RefArray_CloneRange(array, Array_CurrentOwner(), 0, REFARRAY_ALL);
        if (clone->length != array->length) {
            // Its element block was refused (answered null): the clone is no copy. The source keeps
            // the value and the count the clone took.
            ++array->refCount;
            return nullptr;
        }
        array = clone;
        value->arr = array;
        GC_WriteBarrier(holder, array);
    }
    RefArray_SetOwnerIfNone(array);
    if (array->arrayFlags & REFARRAY_IMMUTABLE) {
        Code_RaiseError("Unable to write to immutable array");
        return nullptr;
    }
    if (index >= array->length && !Grow(array, index + 1, source)) return nullptr;
    return array;
}

// The setting rule for one slot: a property accessor in the slot takes the value through its
// setter; otherwise the old contents are released and the value copied in, unless the slot is the
// value itself.
void SetSlot(RValue* slot, const RValue* value, QXObjectBase* self) {
    if (QXObjectBase* accessor = PropertyAccessor_Of(slot)) {
        PropertyAccessor_Set(accessor, self, value);
        return;
    }
    if (slot != value) RValue_Copy(slot, value);
}

// Reads an accessor with the element index as its one argument.
void GetThroughAccessor(QXObjectBase* accessor, QXObjectBase* self, RValue* result, int32_t index) {
    RValue_FreeAndSetUndefined(result);
    RValue argument{};
    argument.v64 = index;
    argument.kind = RVK_INT64;
    PropertyAccessor_Get(accessor, self, result, 1, &argument);
}

// Holders of the write barrier for an array that a write makes or clones: the object being written
// (the top of the owner stack) for an element write; that, else the global object, for a
// copy-on-write address; the object whose member is accessed, else the global object, for a nested
// write.
QXObjectBase* OrGlobal(QXObjectBase* holder) {
    return holder != nullptr ? holder : GC_GetGlobalObject();
}

} // namespace

RefDynamicArrayOfRValue::RefDynamicArrayOfRValue() {
    objectKind = OBJECT_KIND_ARRAY;
    GC_RegisterObject(this);
}

RefDynamicArrayOfRValue::~RefDynamicArrayOfRValue() {
    FreeElements(nullptr);
}

void RefDynamicArrayOfRValue::FreeElements(GCReleaseChain* chain) {
    for (int32_t i = 0; items != nullptr && i < length; ++i) {
        if (chain != nullptr)
            chain->HandOver(&items[i], false);
        else
            RValue_FreeAndSetUndefined(&items[i]);
    }
    MemoryManager_Free(items);
    items = nullptr;
    length = 0;
}

bool RefDynamicArrayOfRValue::Mark(uint32_t* bitmap, uint32_t bitCount) {
    if (!QXObjectBase::Mark(bitmap, bitCount)) return false;
    constexpr int32_t kPrefetchDistance = 8;
    for (int32_t i = 0; items != nullptr && i < length; ++i) {
        // Looking at an element reads the object it references: ask for it a few elements ahead.
        if (i + kPrefetchDistance < length) __builtin_prefetch(items[i + kPrefetchDistance].obj);
        GC_MarkValue(&items[i], this);
    }
    return true;
}

void RefDynamicArrayOfRValue::Destroy(bool keepSlotMap) {
    QXObjectBase::Destroy(keepSlotMap);
    FreeElements(nullptr);
}

void RefDynamicArrayOfRValue::Free(bool keepSlotMap, GCReleaseChain* chain) {
    FreeContents(keepSlotMap, chain);
    FreeElements(chain);
}

RefDynamicArrayOfRValue* RefArray_New() {
    return new RefDynamicArrayOfRValue();
}

RefDynamicArrayOfRValue* RefArray_CloneRange(RefDynamicArrayOfRValue* source, const void* owner,
                                             int32_t start, int32_t n) {
    if (source == nullptr) return nullptr;
    if (start < 0) start = 0;
    const int32_t available = start < source->length ? source->length - start : 0;
    if (n == REFARRAY_ALL || n > available) n = available;
    if (n < 0) n = 0;
    RefDynamicArrayOfRValue* clone = RefArray_New();
    clone->owner = owner;
    if (n > 0 && Grow(clone, n, nullptr)) {
        GC_PushOwner(clone);
        for (int32_t i = 0; i < n; ++i)
            RValue_Copy(&clone->items[i], &source->items[start + i]);
        GC_PopOwner();
    }
    --source->refCount;
    return clone;
}

void RefArray_AddRef(RefDynamicArrayOfRValue* array) {
    ++array->refCount;
}

void RefArray_Release(RefDynamicArrayOfRValue* array) {
    --array->refCount;
}

int32_t RefArray_GetLength(const RefDynamicArrayOfRValue* array) {
    return array->length;
}

RValue* RefArray_GetItem(RefDynamicArrayOfRValue* array, int32_t index) {
    return &array->items[index];
}

void RefArray_SetOwnerIfNone(RefDynamicArrayOfRValue* array) {
    if (array->owner == nullptr) array->owner = Array_CurrentOwner();
}

RValue* RValue_ArrayGetItem(const RValue* value, int32_t index) {
    const uint32_t kind = RValue_GetKind(value);
    if (kind == RVK_UNSET) {
        Code_RaiseError("ARRAY argument is unset");
        return nullptr;
    }
    if (kind != RVK_ARRAY || value->arr == nullptr || index < 0 || index >= value->arr->length)
        return nullptr;
    return &value->arr->items[index];
}

bool RValue_ArraySetElement(RValue* target, const RValue* value, QXObjectBase* self, int32_t index) {
    RefDynamicArrayOfRValue* array = target->arr;
    if (index < 0 || index >= array->length) {
        SetIndexError(index, array);
        return false;
    }
    // A setter may raise a script error: the scope pops the owner on that way out too.
    GCOwnerScope owner(array);
    SetSlot(&array->items[index], value, self);
    return true;
}

bool RValue_ArraySetValue(RValue* target, const RValue* value, QXObjectBase* self, int32_t index) {
    if (index == ARRAY_INDEX_NONE) {
        if (RValue_GetKind(target) == RVK_ARRAY && RValue_GetKind(value) == RVK_ARRAY &&
            value->arr != nullptr)
            RefArray_SetOwnerIfNone(value->arr);
        SetSlot(target, value, self);
        return true;
    }
    // An indexed write to a property keeps the accessor: its setter receives the index.
    if (QXObjectBase* accessor = PropertyAccessor_Of(target)) {
        PropertyAccessor_Set(accessor, self, value, index);
        return true;
    }
    if (index < 0) {
        SetIndexError(index, RValue_GetKind(target) == RVK_ARRAY ? target->arr : nullptr);
        return false;
    }
    const RValue* source = value;
    if (MakeWritable(target, index, CloneWhen::Shared, GC_GetCurrentOwner(), &source) == nullptr)
        return false;
    return RValue_ArraySetElement(target, source, self, index);
}

RValue* RValue_ArrayCopyOnWrite(RValue* value, int32_t index) {
    if (index < 0) return nullptr;
    RefDynamicArrayOfRValue* array =
        MakeWritable(value, index, CloneWhen::Shared, OrGlobal(GC_GetCurrentOwner()), nullptr);
    return array == nullptr ? nullptr : &array->items[index];
}

bool RValue_GetProperty(RValue* result, RValue* value, QXObjectBase* self, int32_t index, bool write,
                        bool grow) {
    const uint32_t kind = RValue_GetKind(value);
    if (write) {
        if (index == ARRAY_INDEX_NONE) {
            RValue_FreeAndSetUndefined(result);
            result->ptr = value;
            result->kind = RVK_PTR;
            g_pLastWriteReference = value;
            return true;
        }
        RefDynamicArrayOfRValue* array = kind == RVK_ARRAY ? value->arr : nullptr;
        if (index < 0 || (!grow && (array == nullptr || index >= array->length))) {
            SetIndexError(index, array);
            return false;
        }
        array = MakeWritable(value, index, CloneWhen::OwnerDiffers, OrGlobal(g_pAccessedObject), nullptr);
        if (array == nullptr) return false;
        RValue* element = &array->items[index];
        if (RValue_GetKind(element) != RVK_ARRAY) {
            // Made before the element lets go of its value: a refusal of its memory leaves the element.
            RefDynamicArrayOfRValue* row = RefArray_New();
            RValue_FreeAndSetUndefined(element);
            element->arr = row;
            element->kind = RVK_ARRAY;
            RefArray_SetOwnerIfNone(element->arr);
            GC_WriteBarrier(array, element->arr);
        }
        RValue_FreeAndSetUndefined(result);
        result->ptr = element;
        result->kind = RVK_PTR;
        g_pCurrentArrayContainer = array;
        g_pLastWriteReference = element;
        return true;
    }

    if (index == ARRAY_INDEX_NONE) {
        if (kind == RVK_ARRAY && value->arr != nullptr) RefArray_SetOwnerIfNone(value->arr);
        RValue_Copy(result, value);
        return true;
    }
    if (kind != RVK_ARRAY) {
        if (QXObjectBase* accessor = PropertyAccessor_Of(value)) {
            GetThroughAccessor(accessor, self, result, index);
            return true;
        }
        Code_RaiseError("trying to index a variable which is not an array");
        return false;
    }
    RefDynamicArrayOfRValue* array = value->arr;
    if (array != nullptr) RefArray_SetOwnerIfNone(array);
    if (array == nullptr || index < 0 || index >= array->length) {
        SetIndexError(index, array);
        RValue_FreeAndSetUndefined(result);
        result->val = 0;
        result->kind = RVK_NUMBER;
        return false;
    }
    if (QXObjectBase* accessor = PropertyAccessor_Of(&array->items[index]))
        GetThroughAccessor(accessor, self, result, index);
    else
        RValue_Copy(result, &array->items[index]);
    g_pCurrentArrayContainer = nullptr;
    return true;
}
