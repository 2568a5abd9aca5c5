// Element access through one and two indices, and the length queries.
#include "builtins/arrays/array_functions.h"
#include "builtins/arrays/array_support.h"

#include "runtime/conversions/arg_access.h"
#include "runtime/gc/gc.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"

namespace arrayfn {

namespace {

using arrays::HeldValue;
using arrays::Indirect;

enum class SetMode { Plain, Pre, Post };

// Messages of one setter: wrong argument count, argument 0 not an array, a bad index and (2-D forms)
// a row that is not an array.
struct SetNames {
    const char* takes;
    const char* notArray;
    const char* index;
    const char* notRow;
};

// Messages by mode: the one-index setters (plain, pre; array_set_post reports through the element
// read) and the 2-D setters (plain, pre, post).
const SetNames kSetNames[2] = {
    {"array_set :: takes 3 arguments", "array_set :: argument 0 is not an array",
     "array_set :: variable Index [%d] out of range [%d]", nullptr},
    {"array_set_pre :: takes 3 arguments", "array_set_pre :: argument 0 is not an array",
     "array_set_pre :: variable Index [%d] out of range [%d]", nullptr},
};
const SetNames kSet2DNames[3] = {
    {"array_set_2d :: takes 4 arguments", "array_set_2d :: argument 0 is not an array",
     "array_set_2d :: variable Index [%d] out of range [%d]",
     "array_set_2D :: first referenced entry is not an array"},
    {"array_set_2d_pre :: takes 4 arguments", "array_set_2d_pre :: argument 0 is not an array",
     "array_set_2d_pre :: variable Index [%d] out of range [%d]",
     "array_set_2D_pre :: first referenced entry is not an array"},
    {"array_set_2d_post :: takes 4 arguments", "array_set_2d_post :: argument 0 is not an array",
     "array_set_2d_post :: variable Index [%d] out of range [%d]",
     "array_set_2D_post :: first referenced entry is not an array"},
};

int32_t LengthOf(const RValue* value) {
    return RValue_GetKind(value) == RVK_ARRAY && value->arr != nullptr ? value->arr->length : 0;
}

void RaiseIndexError(const char* format) {
    Code_RaiseError(format, g_ArrayIndexError.index, g_ArrayIndexError.length);
}

// array_set and array_set_pre: exactly three arguments, written straight into the array object.
void SetOne(RValue* result, int32_t argc, RValue* args, SetMode mode) {
    const SetNames& names = kSetNames[static_cast<int>(mode)];
    RValue* target = Indirect(&args[0]);
    const bool isArray = RValue_GetKind(target) == RVK_ARRAY;
    if (argc != 3 || !isArray) {
        Code_RaiseErrorText(argc != 3 && isArray ? names.takes : names.notArray);
        return;
    }
    if (target->arr == nullptr) {
        Code_RaiseErrorText(names.takes);
        return;
    }
    const int32_t index = Arg_GetInt32(args, 1);
    if (index < 0 || index >= REFARRAY_INDEX_LIMIT) {
        Code_RaiseError(names.index, index, target->arr->length);
        return;
    }
    if (arrays::WriteDirect(target->arr, index, &args[2]) && mode == SetMode::Pre)
        RValue_Copy(result, &args[2]);
}

// Writes args[3] into row j of a row array and sets the pre or post result.
void WriteIntoRow(RValue* result, RefDynamicArrayOfRValue* row, int32_t j, RValue* args, const SetNames& names,
                  SetMode mode) {
    if (j < 0 || j >= REFARRAY_INDEX_LIMIT) {
        Code_RaiseError(names.index, j, row->length);
        return;
    }
    HeldValue previous;
    if (mode == SetMode::Post) {
        if (RValue* old = arrays::ItemIfPresent(row, j))
            RValue_Copy(&previous.value, old);
        else
            RValue_SetReal(&previous.value, 0);
    }
    if (!arrays::WriteDirect(row, j, &args[3])) return;
    if (mode == SetMode::Pre) RValue_Copy(result, &args[3]);
    if (mode == SetMode::Post) RValue_Copy(result, &previous.value);
}

// The 2-D setters: row i is reached (and made) with the outer array's owner in force, so that no
// copy is made, and the value is written straight into the row. A row that element i does not hold
// yet is made aside with its element j written, and only then does the outer array grow and element
// i take it: an error or a refusal leaves the outer array as it was.
void SetTwo(RValue* result, int32_t argc, RValue* args, SetMode mode) {
    const SetNames& names = kSet2DNames[static_cast<int>(mode)];
    if (argc != 4) {
        Code_RaiseErrorText(names.takes);
        return;
    }
    RValue* target = Indirect(&args[0]);
    if (RValue_GetKind(target) != RVK_ARRAY) {
        Code_RaiseErrorText(names.notArray);
        return;
    }
    if (target->arr == nullptr) return;
    const int32_t j = Arg_GetInt32(args, 2);
    const int32_t i = Arg_GetInt32(args, 1);
    // The conversions may run script code (a struct's valueOf): the target is read after them.
    if (RValue_GetKind(target) != RVK_ARRAY || target->arr == nullptr) return;
    RefDynamicArrayOfRValue* outer = target->arr;
    arrays::OwnerScope owner(outer->owner);
    if (i < 0 || i >= REFARRAY_INDEX_LIMIT) {
        g_ArrayIndexError = {1, i, 0, outer->length, -1};
        RaiseIndexError(names.index);
        return;
    }
    RefArray_SetOwnerIfNone(outer);
    if (outer->arrayFlags & REFARRAY_IMMUTABLE) {
        Code_RaiseError("Unable to write to immutable array");
        return;
    }
    if (RValue* element = arrays::ItemIfPresent(outer, i); element != nullptr && RValue_GetKind(element) == RVK_ARRAY) {
        if (element->arr == nullptr) {
            Code_RaiseErrorText(names.notRow);
            return;
        }
        WriteIntoRow(result, element->arr, j, args, names, mode);
        return;
    }
    if (j < 0 || j >= REFARRAY_INDEX_LIMIT) {
        Code_RaiseError(names.index, j, 0);
        return;
    }
    HeldValue row; // the new row's count until element i takes it
    row.value.arr = RefArray_New();
    row.value.kind = RVK_ARRAY;
    RefArray_SetOwnerIfNone(row.value.arr);
    if (!arrays::WriteDirect(row.value.arr, j, &args[3])) return;
    if (i >= outer->length) {
        arrays::Array_SetLength(outer, i + 1);
        if (i >= outer->length) return;
    }
    RValue* element = &outer->items[i];
    RValue_FreeAndSetUndefined(element);
    *element = row.value;
    row.value.kind = RVK_UNDEFINED;
    GC_WriteBarrier(outer, element->arr);
    if (mode == SetMode::Pre) RValue_Copy(result, &args[3]);
    if (mode == SetMode::Post) RValue_ReplaceWithReal(result, 0);
}

} // namespace

void Get(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t argc, RValue* args) {
    RValue* target = Indirect(&args[0]);
    if (RValue_GetKind(target) != RVK_ARRAY) {
        Code_RaiseError("array_get :: argument 0 is not an array %d(%08x)", static_cast<int>(target->kind),
                        target->kind);
        return;
    }
    if (target->arr == nullptr) {
        Code_RaiseErrorText("array_get :: takes 2 arguments");
        return;
    }
    const int32_t index = Arg_GetInt32(args, 1);
    const bool reference = argc > 2 && Arg_GetBool(args, 2);
    if (index < 0 || index >= target->arr->length) {
        RValue_ReplaceWithReal(result, 0);
        Code_RaiseError("array_get :: Index [%d] out of range [%d]", index, target->arr->length);
        return;
    }
    if (RValue_GetProperty(result, target, self, index, reference, false) && reference)
        arrays::References_Note(result, target->arr, index);
}

void Set(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    SetOne(result, argc, args, SetMode::Plain);
}

void SetPre(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    SetOne(result, argc, args, SetMode::Pre);
}

// No argument-count test; a missing value argument writes undefined.
void SetPost(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t argc, RValue* args) {
    RValue* target = Indirect(&args[0]);
    if (RValue_GetKind(target) != RVK_ARRAY) {
        Code_RaiseErrorText("trying to index a variable which is not an array");
        return;
    }
    const int32_t index = Arg_GetInt32(args, 1);
    g_ArrayIndexError.set = 0;
    if (!RValue_GetProperty(result, target, self, index, false, false)) {
        if (g_ArrayIndexError.set) RaiseIndexError("array_set_post :: variable Index [%d] out of range [%d]");
        return;
    }
    HeldValue missing;
    // A refused write has raised its error (an immutable array, or memory refused) and changed nothing.
    (void)arrays::WriteDirect(target->arr, index, argc > 2 ? &args[2] : &missing.value);
}

void Get2D(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t argc, RValue* args) {
    RValue* target = Indirect(&args[0]);
    const bool isArray = RValue_GetKind(target) == RVK_ARRAY;
    if (argc != 3 || !isArray) {
        Code_RaiseErrorText(argc != 3 && isArray ? "array_get_2D :: takes 3 arguments"
                                                 : "array_get_2D :: argument 0 is not an array");
        return;
    }
    if (target->arr == nullptr) {
        Code_RaiseErrorText("array_get_2D :: takes 3 arguments");
        return;
    }
    const int32_t i = Arg_GetInt32(args, 1);
    const int32_t j = Arg_GetInt32(args, 2);
    static const char* const kIndex = "array_get_2d :: variable Index [%d] out of range [%d]";
    arrays::OwnerScope owner(target->arr->owner);
    HeldValue row;
    g_ArrayIndexError.set = 0;
    if (!RValue_GetProperty(&row.value, target, self, i, false, false)) {
        if (g_ArrayIndexError.set) RaiseIndexError(kIndex);
        return;
    }
    RValue* rowValue = Indirect(&row.value);
    if (RValue_GetKind(rowValue) != RVK_ARRAY || rowValue->arr == nullptr) {
        Code_RaiseErrorText("array_get_2D :: first referenced entry is not an array");
        return;
    }
    g_ArrayIndexError.set = 0;
    if (!RValue_GetProperty(result, rowValue, self, j, false, false) && g_ArrayIndexError.set)
        RaiseIndexError(kIndex);
}

void Set2D(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    SetTwo(result, argc, args, SetMode::Plain);
}

void Set2DPre(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    SetTwo(result, argc, args, SetMode::Pre);
}

void Set2DPost(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    SetTwo(result, argc, args, SetMode::Post);
}

// Anything but an array leaves the result undefined.
void Length(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (RValue_GetKind(&args[0]) == RVK_ARRAY && args[0].arr != nullptr)
        RValue_ReplaceWithReal(result, args[0].arr->length);
}

void Length2D(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t i = Arg_GetInt32(args, 1);
    const RValue* row = RValue_GetKind(&args[0]) == RVK_ARRAY && args[0].arr != nullptr
                            ? arrays::ItemIfPresent(args[0].arr, i)
                            : nullptr;
    RValue_ReplaceWithReal(result, row != nullptr ? LengthOf(row) : 0);
}

void Height2D(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_ReplaceWithReal(result, argc == 1 ? LengthOf(&args[0]) : 0);
}

} // namespace arrayfn
