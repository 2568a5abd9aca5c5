#include "gfx/script_values.h"

#include "runtime/conversions/value_convert.h"
#include "runtime/values/held_value.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"

void Graphics_ReturnRealArray(RValue* result, QXObjectBase* self, const double* values, int count) {
    RValue_Free(result);
    result->arr = RefArray_New();
    result->flags = 0;
    result->kind = RVK_ARRAY;
    for (int i = count - 1; i >= 0; --i) {
        RValue element{};
        RValue_SetReal(&element, values[i]);
        // hazards: no-script: the array is new: neither it nor its items hold an accessor.
        RValue_ArraySetValue(result, &element, self, i);
    }
}

void Graphics_ReturnMatrix(RValue* result, QXObjectBase* self, const Matrix4& matrix) {
    double values[16];
    for (int i = 0; i < 16; ++i)
        values[i] = matrix.m[i];
    Graphics_ReturnRealArray(result, self, values, 16);
}

int Array_GetLengthOfValue(const RValue* value) {
    return RValue_GetKind(value) == RVK_ARRAY && value->arr != nullptr ? RefArray_GetLength(value->arr) : -1;
}

bool Graphics_ReadMatrix(const RValue* value, Matrix4* out) {
    if (Array_GetLengthOfValue(value) < 16) return false;
    // Converting an item can run script code that resizes or empties the array: the items are copied
    // first and the copies converted.
    HeldValue items[16];
    HeldValue_CopyItems(items, value->arr, 16);
    for (int i = 0; i < 16; ++i)
        out->m[i] = Double_ToFloat(RValue_ToReal(&items[i].value));
    return true;
}
