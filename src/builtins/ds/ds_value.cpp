#include "builtins/ds/ds_value.h"

#include "runtime/conversions/value_compare.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/values/compiled_code.h"

#include <algorithm>
#include <cmath>
#include <cstring>

double g_DSPrecision = 1e-8;

double DS_SetPrecision(double precision) {
    g_DSPrecision = std::fabs(precision);
    return g_DSPrecision;
}

bool DS_ResizeSlots(RValue** items, int64_t capacity) {
    if (capacity < 0 || capacity > INT32_MAX) return false;
    if (capacity == 0) {
        MemoryManager_Free(*items);
        *items = nullptr;
        return true;
    }
    return MemoryManager_ReallocInPlace(reinterpret_cast<void**>(items),
                                        static_cast<size_t>(capacity) * sizeof(RValue), __FILE__,
                                        __LINE__) != nullptr;
}

namespace {

// A side of an add or multiply as a number: the payload of a number, the conversion of anything else.
double NumberOf(const RValue* value) {
    return RValue_GetKind(value) == RVK_NUMBER ? value->val : RValue_ToReal(value);
}

// slot := slot's text followed by value's text, whole. The joined string is made aside: when memory
// is refused (errors muted) the slot keeps its text.
void JoinTexts(RValue* slot, const RValue* value) {
    char* joined = VM_ConcatText(RValue_StringOrEmpty(slot), RValue_StringOrEmpty(value));
    if (joined == nullptr) return;
    RValue made;
    RValue_SetUndefined(&made);
    RValue_SetStringTaking(&made, joined);
    if (made.str == nullptr) return;
    RValue_Free(slot);
    *slot = made;
}

} // namespace

void DS_StoreNumber(RValue* slot, double number) {
    if (RValue_NeedsRelease(slot->kind)) RValue_Free(slot);
    RValue_SetReal(slot, number);
}

bool DS_MultiplyByScript(int32_t mode, const RValue* slot, const RValue* value, double* product) {
    if (mode != 3) return false;
    const uint32_t a = RValue_GetKind(slot);
    const uint32_t b = RValue_GetKind(value);
    if (a == RVK_STRING || b == RVK_STRING || (a != RVK_OBJECT && b != RVK_OBJECT)) return false;
    // Neither side is a string, so plain copies hold nothing counted (structs and arrays stay with the
    // collector until the frame ends).
    const RValue left = *slot;
    const RValue right = *value;
    const double first = NumberOf(&left);
    *product = first * NumberOf(&right);
    return true;
}

void DS_CombineValues(int32_t mode, RValue* slot, const RValue* value) {
    const bool slotString = RValue_GetKind(slot) == RVK_STRING;
    const bool valueString = RValue_GetKind(value) == RVK_STRING;
    switch (mode) {
    case 1:
        DS_StoreValue(slot, value);
        return;
    case 2:
        if (slotString && valueString) {
            JoinTexts(slot, value);
        } else if (!slotString && !valueString && RValue_GetKind(slot) != RVK_OBJECT &&
                   RValue_GetKind(value) != RVK_OBJECT) {
            DS_StoreNumber(slot, NumberOf(slot) + NumberOf(value));
        } else {
            DS_StoreValue(slot, value);
        }
        return;
    case 3:
        if (!slotString && !valueString) DS_StoreNumber(slot, NumberOf(slot) * NumberOf(value));
        return;
    default:
        return;
    }
}

int32_t DS_CompareValues(const RValue* a, const RValue* b, int32_t direction) {
    if (a == nullptr || b == nullptr) return 0;
    return RValue_Compare(a, b, g_DSPrecision, false) * direction;
}

void DS_SortValues(RValue* items, int32_t count, int32_t direction) {
    DS_MergeSort(items, count, [direction](const RValue& a, const RValue& b) {
        return DS_CompareValues(&a, &b, direction) < 0;
    });
}
