/*
 * Converts script values into the numbers and object lists that setters of the sequence family
 * need, and builds the values their getters hand back. The result writers release the old content
 * before they store the new one, so a result never leaks what it held. Where memory is refused, a
 * text keeps its old content and an array result stays undefined.
 */
#include "sequence/objects/sequence_values.h"

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/values/code_error.h"
#include "runtime/gc/gc.h"
#include "runtime/values/rvalue.h"

#include <cstring>

// Reads pass 0 and writes pass 1, because a write has its new value in args[0]; two arguments on a
// write therefore mean that an index was given.
bool Sequence_RejectIndex(int32_t argc, int32_t indexArgument) {
    if (argc <= indexArgument) return false;
    Code_RaiseError("trying to index a property which is not an array");
    return true;
}

// An int64 keeps only its low 32 bits, so 4294967297 becomes 1; the bounds check is left to the
// caller.
int32_t Sequence_IndexArgument(const RValue* args, int32_t position) {
    const RValue* index = &args[position];
    // hazards: no-script: an accessor's index is an int64 or a number, which convert without script code.
    return RValue_GetKind(index) == RVK_INT64 ? static_cast<int32_t>(index->v64) : RValue_ToInt32(index);
}

// Converting a struct may run its valueOf, so a caller must not hold on to array storage across
// this call.
double Sequence_SetterReal(const RValue* value) {
    return RValue_GetKind(value) == RVK_NUMBER ? value->val : RValue_ToReal(value);
}

float Sequence_SetterFloat(const RValue* value) {
    return Double_ToFloat(Sequence_SetterReal(value));
}

void Sequence_SetObjectResult(RValue* result, QXObjectBase* object) {
    RValue_FreeAndSetUndefined(result);
    result->flags = 0;
    result->obj = object;
    result->kind = RVK_OBJECT;
}

RefDynamicArrayOfRValue* Sequence_NewArrayResult(RValue* result, int32_t length) {
    RValue_FreeAndSetUndefined(result);
    // The items are allocated before the array, so a refusal leaves no half-made array, and the
    // smart pointer owns them until the array takes over.
    MemoryManagerPtr<RValue> items;
    if (length > 0) {
        items.reset(static_cast<RValue*>(
            MemoryManager_Alloc(sizeof(RValue) * static_cast<size_t>(length), __FILE__, __LINE__, true)));
        if (items == nullptr) return nullptr; // refused with errors muted: the result stays undefined
    }
    RefDynamicArrayOfRValue* array = RefArray_New();
    if (length > 0) {
        array->items = items.release();
        array->length = length;
    }
    result->flags = 0;
    result->arr = array;
    result->kind = RVK_ARRAY;
    return array;
}

void Sequence_SetArrayObject(RefDynamicArrayOfRValue* array, int32_t index, QXObjectBase* object) {
    RValue* item = &array->items[index];
    // The index is not checked here: the caller keeps it inside the array. The old item is
    // released first, or what it held would leak.
    RValue_Free(item);
    item->flags = 0;
    item->obj = object;
    item->kind = RVK_OBJECT;
    // Without the barrier the collector could miss the new reference and free an object that the
    // array still holds.
    GC_WriteBarrier(array, object);
}

char* Sequence_CopyText(const char* text) {
    if (text == nullptr) return nullptr;
    const size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false));
    if (copy != nullptr) std::memcpy(copy, text, length + 1);
    return copy;
}

void Sequence_ReplaceText(char** text, const char* newText) {
    // The copy is made before the old text is freed, so newText may point into the old text.
    char* copy = Sequence_CopyText(newText);
    // A null copy means failure only when there was a text to copy; a null newText goes on and
    // clears the field.
    if (copy == nullptr && newText != nullptr) return;
    MemoryManager_Free(*text);
    *text = copy;
}

void Sequence_SetInt32Result(RValue* result, int32_t number) {
    RValue_FreeAndSetUndefined(result);
    result->v64 = 0;
    result->v32 = number;
    result->flags = 0;
    result->kind = RVK_INT32;
}

void Sequence_SetObjectOrMinusOne(RValue* result, QXObjectBase* object) {
    if (object != nullptr) {
        Sequence_SetObjectResult(result, object);
        return;
    }
    RValue_FreeAndSetUndefined(result);
    RValue_SetReal(result, -1);
}

// Use out only after true: if entry 2 is of the wrong kind, entries 0 and 1 have already been
// added. An empty array gives true and adds nothing.
bool Sequence_ReadObjectArray(const RValue* value, int32_t kind, const char* invalidArray,
                              const char* notEntry, std::vector<QXObjectBase*>* out) {
    if (RValue_GetKind(value) != RVK_ARRAY || value->arr == nullptr) return false;
    const RefDynamicArrayOfRValue* array = value->arr;
    if (array->length > 0 && array->items == nullptr) {
        Code_RaiseErrorText(invalidArray);
        return false;
    }
    for (int32_t i = 0; i < array->length; ++i) {
        const RValue* item = &array->items[i];
        if (RValue_GetKind(item) != RVK_OBJECT || item->obj == nullptr || item->obj->objectKind != kind) {
            if (notEntry != nullptr)
                Code_RaiseError(notEntry, i);
            else
                Code_RaiseErrorText(invalidArray);
            return false;
        }
        out->push_back(item->obj);
    }
    return true;
}
