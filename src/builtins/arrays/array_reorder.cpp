// Reversing, shuffling, duplicate removal, the set operations over several arrays, and sorting.
#include "builtins/arrays/array_functions.h"
#include "builtins/arrays/array_support.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/numbers/random.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/conversions/value_compare.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/script_call.h"
#include "script/calls/callable_args.h"
#include "script/vm/compiled_calls.h"

namespace arrayfn {

namespace {

using arrays::ValueList;

// Values seen so far, each with a mark: two values are the same when their hashes agree and they
// compare equal within the epsilon. The values are borrowed and must outlive the set.
class ValueSet {
  public:
    // The mark of a value already in the set, or null.
    int32_t* Find(const RValue* value) {
        auto bucket = m_buckets.find(RValue_ToHash(value));
        if (bucket == m_buckets.end()) return nullptr;
        for (auto& entry : bucket->second)
            if (RValue_Compare(entry.first, value, g_RuntimeEpsilon, false) == 0) return &entry.second;
        return nullptr;
    }
    // Adds the value with a mark unless it is there; true when it was added.
    bool Add(const RValue* value, int32_t mark = 0) {
        if (Find(value) != nullptr) return false;
        m_buckets[RValue_ToHash(value)].emplace_back(value, mark);
        return true;
    }

  private:
    std::unordered_map<uint32_t, std::vector<std::pair<const RValue*, int32_t>>> m_buckets;
};

// The n positions of a range in ascending order start at this one.
int32_t WindowStart(const arrays::Range& range) {
    return range.step > 0 ? range.start : range.start - range.count + 1;
}

// 8 × n swaps of elements i and j, each drawn in that order.
void ShuffleWindow(RValue* first, int32_t n) {
    for (int32_t s = 0; n > 0 && s < 8 * n; ++s) {
        const uint32_t i = Random_IRandom(n);
        const uint32_t j = Random_IRandom(n);
        std::swap(first[i], first[j]);
    }
}

// The distinct elements of the range of array (range arguments from args[1]), first occurrences in
// walk order.
void DistinctOfRange(RefDynamicArrayOfRValue* array, int32_t argc, RValue* args, arrays::Range* range,
                     ValueList* distinct) {
    *range = arrays::ReadRange(array, argc, args, 1);
    ValueSet seen;
    for (int32_t k = 0; k < range->count; ++k) {
        const RValue* element = &array->items[range->At(k)];
        if (seen.Add(element)) distinct->Add(element);
    }
}

// Every argument must be an array; the getter's error stops the caller otherwise.
bool AllArrays(int32_t argc, RValue* args) {
    for (int32_t i = 0; i < argc; ++i)
        if (Arg_GetArray(args, i, false) == nullptr) return false;
    return true;
}

// Sorts the indexes 0 .. n - 1 of values by before(a, b) (true: a goes first). A merge sort: every
// read stays inside the list whatever the comparison answers, even one that is not a consistent order.
template <typename Before> void MergeSort(std::vector<int32_t>& order, Before before) {
    const size_t n = order.size();
    std::vector<int32_t> buffer(n);
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t low = 0; low < n; low += 2 * width) {
            const size_t middle = std::min(low + width, n);
            const size_t high = std::min(low + 2 * width, n);
            size_t left = low, right = middle, out = low;
            while (left < middle && right < high)
                buffer[out++] = before(order[right], order[left]) ? order[right++] : order[left++];
            while (left < middle)
                buffer[out++] = order[left++];
            while (right < high)
                buffer[out++] = order[right++];
        }
        order.swap(buffer);
    }
}

} // namespace

void Reverse(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (!Arg_CountAtLeast(argc, 1)) return;
    RefDynamicArrayOfRValue* array = Arg_GetArray(args, 0, false);
    if (array == nullptr) return;
    const arrays::Range range = arrays::ReadRange(array, argc, args, 1);
    RefDynamicArrayOfRValue* reversed = arrays::NewResult(result);
    // The first write makes the whole length; refused (muted), the answer stays empty.
    for (int32_t k = 0; k < range.count; ++k)
        if (!arrays::WriteDirect(reversed, range.count - 1 - k, &array->items[range.At(k)])) return;
}

void ReverseExt(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (!Arg_CountAtLeast(argc, 1)) return;
    RefDynamicArrayOfRValue* array = Arg_GetArray(args, 0, true);
    if (array == nullptr) return;
    const arrays::Range range = arrays::ReadRange(array, argc, args, 1);
    for (int32_t k = 0; k < range.count / 2; ++k)
        std::swap(array->items[range.At(k)], array->items[range.At(range.count - 1 - k)]);
    RValue_ReplaceWithReal(result, range.count);
}

void Shuffle(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (!Arg_CountAtLeast(argc, 1)) return;
    RefDynamicArrayOfRValue* array = Arg_GetArray(args, 0, false);
    if (array == nullptr) return;
    const arrays::Range range = arrays::ReadRange(array, argc, args, 1);
    RefDynamicArrayOfRValue* shuffled = arrays::NewResult(result);
    const int32_t from = WindowStart(range);
    // The first write makes the whole length; refused (muted), the answer stays empty.
    for (int32_t k = range.count - 1; k >= 0; --k)
        if (!arrays::WriteDirect(shuffled, k, &array->items[from + k])) return;
    if (range.count > 0) ShuffleWindow(shuffled->items, range.count);
}

void ShuffleExt(RValue*, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (!Arg_CountAtLeast(argc, 1)) return;
    RefDynamicArrayOfRValue* array = Arg_GetArray(args, 0, true);
    if (array == nullptr) return;
    const arrays::Range range = arrays::ReadRange(array, argc, args, 1);
    if (range.count > 0) ShuffleWindow(&array->items[WindowStart(range)], range.count);
}

void Unique(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (!Arg_CountAtLeast(argc, 1)) return;
    RefDynamicArrayOfRValue* array = Arg_GetArray(args, 0, false);
    if (array == nullptr) return;
    arrays::Range range;
    ValueList distinct;
    DistinctOfRange(array, argc, args, &range, &distinct);
    RefDynamicArrayOfRValue* unique = arrays::NewResult(result);
    for (int32_t i = distinct.Count() - 1; i >= 0; --i)
        if (!arrays::WriteDirect(unique, i, distinct.At(i))) return;
}

// The distinct elements are written back packed from the range's start in the walk's direction.
void UniqueExt(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (!Arg_CountAtLeast(argc, 1)) return;
    RefDynamicArrayOfRValue* array = Arg_GetArray(args, 0, true);
    if (array == nullptr) return;
    arrays::Range range;
    ValueList distinct;
    DistinctOfRange(array, argc, args, &range, &distinct);
    for (int32_t i = 0; i < distinct.Count(); ++i)
        arrays::WriteDirect(array, range.At(i), distinct.At(i));
    RValue_ReplaceWithReal(result, distinct.Count());
}

void Union(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (argc < 2) {
        Code_RaiseErrorText("array_union :: needs at least 2 arguments to operate on");
        return;
    }
    RefDynamicArrayOfRValue* joined = arrays::NewResult(result);
    if (!AllArrays(argc, args)) return;
    ValueSet seen;
    ValueList distinct;
    for (int32_t i = 0; i < argc; ++i) {
        RefDynamicArrayOfRValue* array = args[i].arr;
        for (int32_t k = 0; array != nullptr && k < array->length; ++k)
            if (seen.Add(&array->items[k])) distinct.Add(&array->items[k]);
    }
    for (int32_t i = distinct.Count() - 1; i >= 0; --i)
        if (!arrays::WriteDirect(joined, i, distinct.At(i))) return;
}

// An element's mark is the last argument (from 1 on) that holds it in an unbroken chain; the
// elements of argument 0 whose mark is the last argument's number are common to all.
void Intersection(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (argc < 2) {
        Code_RaiseErrorText("array_intersection :: needs at least 2 arguments to operate on");
        return;
    }
    RefDynamicArrayOfRValue* common = arrays::NewResult(result);
    if (!AllArrays(argc, args)) return;
    ValueSet marks;
    for (int32_t i = 1; i < argc; ++i) {
        RefDynamicArrayOfRValue* array = args[i].arr;
        for (int32_t k = 0; array != nullptr && k < array->length; ++k) {
            const RValue* element = &array->items[k];
            int32_t* mark = marks.Find(element);
            if (i == 1 && mark == nullptr)
                marks.Add(element, 1);
            else if (mark != nullptr && *mark == i - 1)
                *mark = i;
        }
    }
    RefDynamicArrayOfRValue* first = args[0].arr;
    for (int32_t k = 0; first != nullptr && k < first->length; ++k) {
        int32_t* mark = marks.Find(&first->items[k]);
        if (mark == nullptr || *mark != argc - 1) continue;
        arrays::WriteDirect(common, common->length, &first->items[k]);
        *mark = 0;
    }
}

// The elements are sorted as copies and written back, so a comparison function that changes the
// array (or sorts it again) cannot make the sort read outside it.
void Sort(RValue*, QXObjectBase* self, QXObjectBase* other, int32_t, RValue* args) {
    RefDynamicArrayOfRValue* array = Arg_GetArray(args, 0, true);
    if (array == nullptr) return;
    const bool byOrder = RValue_GetKind(&args[1]) == RVK_BOOL;
    const RValue* function = byOrder ? nullptr : Arg_GetCallable(args, 1, self, other);
    if (!byOrder && function == nullptr) return;
    const int direction = byOrder && args[1].val == 0 ? -1 : 1;
    ValueList values;
    std::vector<int32_t> order;
    for (int32_t i = 0; i < array->length; ++i) {
        values.Add(&array->items[i]);
        order.push_back(i);
    }
    if (byOrder) {
        MergeSort(order, [&](int32_t a, int32_t b) {
            return direction * RValue_Compare(values.At(a), values.At(b), g_RuntimeEpsilon, false) < 0;
        });
    } else {
        MergeSort(order, [&](int32_t a, int32_t b) {
            if (JS_IsUnwinding()) return false;
            arrays::HeldValue answer;
            RValue* pair[2] = {values.At(a), values.At(b)};
            VM_CallMethodValue(self, other, &answer.value, 2, function, pair);
            return !JS_IsUnwinding() && RValue_ToInt32(&answer.value) < 0;
        });
    }
    if (JS_IsUnwinding()) return;
    ValueList sorted;
    for (int32_t index : order)
        sorted.Add(values.At(index));
    for (int32_t i = 0; i < sorted.Count() && i < array->length; ++i)
        arrays::WriteDirect(array, i, sorted.At(i));
}

} // namespace arrayfn
