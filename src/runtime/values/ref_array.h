// RefDynamicArrayOfRValue: a script array, a collected object that also carries a reference count
// and an owner.
//
// The collector alone frees arrays; the count and the owner only decide when a writer must copy
// the array first (copy-on-write): a writer that is not the owner of an array that other values
// share gets its own copy, and the shared array keeps its contents. Counts are touched by the main
// thread only and take no lock.
//
// Index conventions: ARRAY_INDEX_NONE means the whole value. A negative index, a write index at or
// past REFARRAY_INDEX_LIMIT (its length would not fit), or for reads an index at or beyond the
// length, raises nothing at once: it fills g_ArrayIndexError and the routine
// answers false (or null); the caller reports it.
#pragma once

#include <cstdint>

#include "runtime/values/qx_object.h"

struct RValue;

// Array flags: the array refuses every write.
constexpr uint32_t REFARRAY_IMMUTABLE = 1;
// The index that stands for the whole value.
constexpr int32_t ARRAY_INDEX_NONE = INT32_MIN;
// Clone length that stands for the rest of the source.
constexpr int32_t REFARRAY_ALL = 0x7FFFFFFF;
// The first index a write cannot reach: growing to it would need a length past 32 bits.
constexpr int64_t REFARRAY_INDEX_LIMIT = INT32_MAX;

// A collected object of kind 5: marking it queues every element that holds an array, object or
// accessor; freeing it on the collector's thread hands string and array elements to the release chain.
class RefDynamicArrayOfRValue : public QXObjectBase {
  public:
    // An empty array, count 1, no owner, registered with the collector.
    RefDynamicArrayOfRValue();
    // Releases every element and frees the element block.
    ~RefDynamicArrayOfRValue() override;
    RefDynamicArrayOfRValue(const RefDynamicArrayOfRValue&) = delete;
    RefDynamicArrayOfRValue& operator=(const RefDynamicArrayOfRValue&) = delete;

    bool Mark(uint32_t* bitmap, uint32_t bitCount) override;
    void Destroy(bool keepSlotMap) override;
    void Free(bool keepSlotMap, GCReleaseChain* chain) override;

    int32_t refCount = 1;
    uint32_t arrayFlags = 0; // REFARRAY_IMMUTABLE
    // length elements from the memory manager, null when empty; new elements read as the number 0.
    RValue* items = nullptr;
    // The instance or struct on whose behalf the array was created or last copied (or the
    // interpreter's owner token then in force); null when unowned. Only compared, never followed.
    const void* owner = nullptr;
    int32_t length = 0;

  private:
    // Releases the elements (through the chain when given) and frees the element block.
    void FreeElements(GCReleaseChain* chain);
};

// The pending index error: set, the offending index, 0, the array's length (0 for a null array), -1.
struct ArrayIndexError {
    int32_t set;
    int32_t index;
    int32_t zero;
    int32_t length;
    int32_t minusOne;
};
extern ArrayIndexError g_ArrayIndexError;

// Copy-on-write switch (on by default; the game's options can turn it off).
extern bool g_ArrayCopyOnWrite;
// The array whose element the last nested-write reference points into; cleared by element reads.
extern RefDynamicArrayOfRValue* g_pCurrentArrayContainer;
// The value the last nested-write reference points at (the element, or the whole value): a pointer
// value that a read for writing answers is such a reference only when it points here.
extern const RValue* g_pLastWriteReference;
// The object and id of the variable that a read for writing of a whole variable (no index) handed
// out, noted by the variable reads that hand one out; the holder is null, or stale, otherwise:
// compare its slot for id with g_pLastWriteReference before use.
struct WriteVariable {
    QXObjectBase* holder = nullptr;
    int32_t id = 0;
};
extern WriteVariable g_LastWriteVariable;

// A new empty array: count 1, no owner.
RefDynamicArrayOfRValue* RefArray_New();
// A new array (count 1, the given owner) holding n elements of source from start, copied by value
// (strings and arrays shared and counted); REFARRAY_ALL takes the rest of the source. The source's
// count drops by one. Null source gives null. When the element block is refused with a null answer the
// clone holds no element and the count has dropped all the same: a caller compares the lengths.
RefDynamicArrayOfRValue* RefArray_CloneRange(RefDynamicArrayOfRValue* source, const void* owner,
                                             int32_t start, int32_t n);
void RefArray_AddRef(RefDynamicArrayOfRValue* array);
void RefArray_Release(RefDynamicArrayOfRValue* array);
int32_t RefArray_GetLength(const RefDynamicArrayOfRValue* array);
RValue* RefArray_GetItem(RefDynamicArrayOfRValue* array, int32_t index);
// owner := the current owner (Array_CurrentOwner) when it has none.
void RefArray_SetOwnerIfNone(RefDynamicArrayOfRValue* array);

// Element index of an array value, or null (not an array, null array, index out of range). An unset
// value raises "ARRAY argument is unset".
RValue* RValue_ArrayGetItem(const RValue* value, int32_t index);

// Reads value[index] (or the whole value for ARRAY_INDEX_NONE) into result; false, with result the
// number 0, when the index is out of range. A non-array value with an index raises "trying to index
// a variable which is not an array". With write set it prepares value[index] for a nested write
// (a[i][j] = x): the array is made writable, grown when grow is set, the element made an empty array
// unless it holds one, and result becomes a pointer-kind value holding the element's address.
bool RValue_GetProperty(RValue* result, RValue* value, QXObjectBase* self, int32_t index, bool write,
                        bool grow);

// target[index] := value, or target := value for ARRAY_INDEX_NONE. A target holding a property
// accessor takes the value through its setter, with the index. Any other target becomes an array
// when it is not one, and is copied first when its array is shared and not owned by the current self; writing
// beyond the end grows it (new elements read as 0). value may be an element of the same array. False
// when the index is negative (pending index error) or the array refuses the write.
[[nodiscard]] bool RValue_ArraySetValue(RValue* target, const RValue* value, QXObjectBase* self, int32_t index);
// The store step alone, for a target known to hold an array that needs no copy and is long enough.
[[nodiscard]] bool RValue_ArraySetElement(RValue* target, const RValue* value, QXObjectBase* self, int32_t index);
// The address of element index of value's array, ready for writing (created, copied and grown as
// needed); null for a negative index or an immutable array.
[[nodiscard]] RValue* RValue_ArrayCopyOnWrite(RValue* value, int32_t index);
