/*
 * Small helpers that turn script arguments into numbers, put objects and arrays into script
 * results, and copy texts into memory the caller then owns. The result writers release the old
 * value before they overwrite it.
 */
#include "sequence/sequence_values.h"

#include "base/memory_manager.h"
#include "runtime/code_error.h"
#include "runtime/gc.h"
#include "runtime/value_convert.h"

#include <cstring>

bool Sequence_RejectIndex(int32_t argc, int32_t indexArgument) {
    if (argc <= indexArgument) return false;
    Code_RaiseError("trying to index a property which is not an array");
    return true;
}

int32_t Sequence_IndexArgument(const RValue* args, int32_t position) {
    const RValue* index = &args[position];
    // An int64 is cut to its low 32 bits, so 4294967298 becomes 2; other kinds go through the
    // general conversion.
    return RValue_GetKind(index) == RVK_INT64 ? static_cast<int32_t>(index->v64) : RValue_ToInt32(index);
}

double Sequence_SetterReal(const RValue* value) {
    return RValue_GetKind(value) == RVK_NUMBER ? value->val : RValue_ToReal(value);
}

void Sequence_SetObjectResult(RValue* result, QXObjectBase* object) {
    RValue_FreeAndSetUndefined(result);
    result->flags = 0;
    result->obj = object;
    result->kind = RVK_OBJECT;
}

RefDynamicArrayOfRValue* Sequence_NewArrayResult(RValue* result, int32_t length) {
    RValue_FreeAndSetUndefined(result);
    RefDynamicArrayOfRValue* array = RefArray_New();
    // A length of 0 or less leaves the new array with no items allocated here.
    if (length > 0) {
        array->items = static_cast<RValue*>(
            MemoryManager_Alloc(sizeof(RValue) * static_cast<size_t>(length), __FILE__, __LINE__, true));
        array->length = length;
    }
    result->flags = 0;
    result->arr = array;
    result->kind = RVK_ARRAY;
    return array;
}

void Sequence_SetArrayObject(RefDynamicArrayOfRValue* array, int32_t index, QXObjectBase* object) {
    RValue* item = &array->items[index];
    RValue_Free(item);
    item->flags = 0;
    item->obj = object;
    item->kind = RVK_OBJECT;
    // The array may be older than the object, so the collector is told of the new reference.
    GC_WriteBarrier(array, object);
}

char* Sequence_CopyText(const char* text) {
    if (text == nullptr) return nullptr;
    const size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false));
    // The extra byte carries the terminating zero.
    std::memcpy(copy, text, length + 1);
    return copy;
}

void Sequence_ReplaceText(char** text, const char* newText) {
    // Copied before the old text is freed, so the new text may be the old one or lie within it.
    char* copy = Sequence_CopyText(newText);
    MemoryManager_Free(*text);
    *text = copy;
}
