// Searching a range of an array, and the callback family: every call receives (element, index) and
// runs with the built-in's self and other. The range is fixed before the first visit; a callback
// that shrinks the array makes later positions vanish, and those are skipped, never read or written.
#include "builtins/arrays/array_functions.h"
#include "builtins/arrays/array_support.h"

#include "runtime/conversions/arg_access.h"
#include "runtime/conversions/value_compare.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/script_call.h"
#include "script/calls/callable_args.h"

namespace arrayfn {

namespace {

using arrays::CallArguments;
using arrays::HeldValue;

// One walk of the callback family: the array, its range and the function to call.
struct Walk {
    RefDynamicArrayOfRValue* array = nullptr;
    arrays::Range range;
    const RValue* function = nullptr;
    QXObjectBase* self = nullptr;
    QXObjectBase* other = nullptr;

    // Reads the array (argument 0, in its write form when write is set), the function (argument 1)
    // and the range (from argument offsetIndex). False when an argument was refused.
    bool Open(QXObjectBase* s, QXObjectBase* o, int32_t argc, RValue* args, bool write,
              int32_t offsetIndex = 2) {
        self = s;
        other = o;
        if (!Arg_CountAtLeast(argc, 2)) return false;
        array = Arg_GetArray(args, 0, write);
        if (array == nullptr) return false;
        function = Arg_GetCallable(args, 1, self, other);
        if (function == nullptr) return false;
        range = arrays::ReadRange(array, argc, args, offsetIndex);
        return true;
    }

    // True past the last position, and once a script exception unwinds from a call (no further
    // call may run then).
    bool Done(int32_t k) const { return k >= range.count || JS_IsUnwinding(); }

    // Calls the function for the k-th position into out (released first); false, without a call,
    // when the position no longer exists, and false when a script exception unwinds from the call.
    bool Visit(int32_t k, RValue* out) const {
        const int32_t position = range.At(k);
        const RValue* element = arrays::ItemIfPresent(array, position);
        if (element == nullptr) return false;
        CallArguments arguments(2);
        RValue_Copy(&arguments.values[0], element);
        RValue_SetReal(&arguments.values[1], position);
        RValue_FreeAndSetUndefined(out);
        Script_CallMethodSelfOther(self, other, out, function, arguments.count, arguments.values);
        return !JS_IsUnwinding();
    }

    // Visit and read the answer as a truth value.
    bool VisitTrue(int32_t k, bool* truth) const {
        HeldValue answer;
        if (!Visit(k, &answer.value)) return false;
        *truth = RValue_ToBool(&answer.value);
        return true;
    }

    // The position of the first visit whose answer reads as wanted (the walk stops there), or -1.
    int32_t FirstAnswer(bool wanted) const {
        for (int32_t k = 0; !Done(k); ++k) {
            bool truth = !wanted;
            if (VisitTrue(k, &truth) && truth == wanted) return range.At(k);
        }
        return -1;
    }
};

bool SameValue(const RValue* a, const RValue* b) {
    return RValue_Compare(a, b, g_RuntimeEpsilon, false) == 0;
}

// The first position in the range whose element equals value, or -1.
int32_t FindValue(RefDynamicArrayOfRValue* array, const arrays::Range& range, const RValue* value) {
    for (int32_t k = 0; k < range.count; ++k) {
        const RValue* element = arrays::ItemIfPresent(array, range.At(k));
        if (element != nullptr && SameValue(element, value)) return range.At(k);
    }
    return -1;
}

} // namespace

void Contains(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_ReplaceWithBool(result, false);
    if (!Arg_CountAtLeast(argc, 2)) return;
    RefDynamicArrayOfRValue* array = Arg_GetArray(args, 0, false);
    if (array == nullptr) return;
    const arrays::Range range = arrays::ReadRange(array, argc, args, 2);
    RValue_ReplaceWithBool(result, FindValue(array, range, &args[1]) >= 0);
}

void ContainsExt(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_ReplaceWithBool(result, false);
    if (!Arg_CountAtLeast(argc, 2)) return;
    RefDynamicArrayOfRValue* array = Arg_GetArray(args, 0, false);
    if (array == nullptr) return;
    RefDynamicArrayOfRValue* values = Arg_GetArray(args, 1, false);
    if (values == nullptr) return;
    const bool requireAll = argc > 2 && Arg_GetBool(args, 2);
    const arrays::Range range = arrays::ReadRange(array, argc, args, 3);
    if (values->length == 0) {
        RValue_ReplaceWithBool(result, true);
        return;
    }
    int32_t matched = 0;
    for (int32_t k = 0; k < range.count; ++k) {
        const RValue* element = arrays::ItemIfPresent(array, range.At(k));
        bool equal = false;
        for (int32_t v = 0; element != nullptr && !equal && v < values->length; ++v)
            equal = SameValue(element, &values->items[v]);
        if (!equal) continue;
        if (!requireAll) {
            RValue_ReplaceWithBool(result, true);
            return;
        }
        ++matched;
    }
    RValue_ReplaceWithBool(result, requireAll && matched == values->length);
}

void GetIndex(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_ReplaceWithReal(result, -1);
    if (!Arg_CountAtLeast(argc, 2)) return;
    RefDynamicArrayOfRValue* array = Arg_GetArray(args, 0, false);
    if (array == nullptr) return;
    const arrays::Range range = arrays::ReadRange(array, argc, args, 2);
    RValue_ReplaceWithReal(result, FindValue(array, range, &args[1]));
}

void All(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args) {
    RValue_ReplaceWithBool(result, true);
    Walk walk;
    if (walk.Open(self, other, argc, args, false))
        RValue_ReplaceWithBool(result, walk.FirstAnswer(false) < 0);
}

void Any(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args) {
    RValue_ReplaceWithBool(result, false);
    Walk walk;
    if (walk.Open(self, other, argc, args, false))
        RValue_ReplaceWithBool(result, walk.FirstAnswer(true) >= 0);
}

void FindIndex(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args) {
    RValue_ReplaceWithReal(result, -1);
    Walk walk;
    if (walk.Open(self, other, argc, args, false)) RValue_ReplaceWithReal(result, walk.FirstAnswer(true));
}

void Foreach(RValue*, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args) {
    Walk walk;
    if (!walk.Open(self, other, argc, args, false)) return;
    for (int32_t k = 0; !walk.Done(k); ++k) {
        HeldValue answer;
        walk.Visit(k, &answer.value);
    }
}

// The k-th call's answer goes to index k of a new array of n elements.
void Map(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args) {
    Walk walk;
    if (!walk.Open(self, other, argc, args, false)) return;
    RefDynamicArrayOfRValue* mapped = arrays::NewResult(result);
    // The whole answer first: a length that memory refuses calls nothing.
    arrays::Array_SetLength(mapped, walk.range.count);
    if (mapped->length < walk.range.count) return;
    for (int32_t k = 0; !walk.Done(k); ++k) {
        HeldValue answer;
        // Inside the length set above: the new array is the result's alone, out of script code's reach.
        if (walk.Visit(k, &answer.value)) (void)arrays::WriteDirect(mapped, k, &answer.value);
    }
}

void MapExt(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args) {
    Walk walk;
    if (!walk.Open(self, other, argc, args, true)) return;
    for (int32_t k = 0; !walk.Done(k); ++k) {
        HeldValue answer;
        if (walk.Visit(k, &answer.value) && arrays::ItemIfPresent(walk.array, walk.range.At(k)) != nullptr)
            (void)arrays::WriteDirect(walk.array, walk.range.At(k), &answer.value); // an element present
    }
    RValue_ReplaceWithReal(result, walk.range.count);
}

void Filter(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args) {
    Walk walk;
    if (!walk.Open(self, other, argc, args, false)) return;
    RefDynamicArrayOfRValue* kept = arrays::NewResult(result);
    for (int32_t k = 0; !walk.Done(k); ++k) {
        bool truth = false;
        if (!walk.VisitTrue(k, &truth) || !truth) continue;
        const RValue* element = arrays::ItemIfPresent(walk.array, walk.range.At(k));
        if (element != nullptr && !arrays::WriteDirect(kept, kept->length, element)) {
            arrays::Array_SetLength(kept, 0); // a growth memory refused: no part of the answer
            return;
        }
    }
}

// Kept elements are packed from the range's start in the walk's direction; each lands on a position
// already visited, so writing during the walk reads nothing twice.
void FilterExt(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args) {
    Walk walk;
    if (!walk.Open(self, other, argc, args, true)) return;
    int32_t kept = 0;
    for (int32_t k = 0; !walk.Done(k); ++k) {
        bool truth = false;
        if (!walk.VisitTrue(k, &truth) || !truth) continue;
        const RValue* element = arrays::ItemIfPresent(walk.array, walk.range.At(k));
        if (element == nullptr) continue;
        const int32_t to = walk.range.At(kept++);
        if (to != walk.range.At(k) && arrays::ItemIfPresent(walk.array, to) != nullptr)
            (void)arrays::WriteDirect(walk.array, to, element); // an element present
    }
    RValue_ReplaceWithReal(result, kept);
}

void CopyWhile(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args) {
    Walk walk;
    if (!walk.Open(self, other, argc, args, false)) return;
    RefDynamicArrayOfRValue* copied = arrays::NewResult(result);
    for (int32_t k = 0; !walk.Done(k); ++k) {
        bool truth = false;
        if (!walk.VisitTrue(k, &truth)) continue;
        const RValue* element = arrays::ItemIfPresent(walk.array, walk.range.At(k));
        if (!truth) return;
        if (element != nullptr && !arrays::WriteDirect(copied, copied->length, element)) {
            arrays::Array_SetLength(copied, 0); // a growth memory refused: no part of the answer
            return;
        }
    }
}

// (array, function, [initial], offset, length): each call receives (accumulator, element, index).
void Reduce(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args) {
    Walk walk;
    if (!walk.Open(self, other, argc, args, false, 3)) return;
    HeldValue accumulator;
    int32_t k = 0;
    if (argc > 2) {
        RValue_Copy(&accumulator.value, &args[2]);
    } else {
        if (walk.range.count == 0) {
            Code_RaiseErrorText("array_reduce :: called with both empty array and no initial value");
            return;
        }
        RValue_Copy(&accumulator.value, &walk.array->items[walk.range.start]);
        k = 1;
    }
    for (; !walk.Done(k); ++k) {
        const int32_t position = walk.range.At(k);
        const RValue* element = arrays::ItemIfPresent(walk.array, position);
        if (element == nullptr) continue;
        CallArguments arguments(3);
        RValue_Copy(&arguments.values[0], &accumulator.value);
        RValue_Copy(&arguments.values[1], element);
        RValue_SetReal(&arguments.values[2], position);
        RValue_FreeAndSetUndefined(&accumulator.value);
        Script_CallMethodSelfOther(self, other, &accumulator.value, walk.function, arguments.count,
                                   arguments.values);
    }
    RValue_Copy(result, &accumulator.value);
}

} // namespace arrayfn
