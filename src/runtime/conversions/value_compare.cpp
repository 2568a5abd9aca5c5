// The pair of kinds selects the rule. Kinds group as: numeric doubles (number, bool), 32-bit
// integers (int32, ref), int64, string, array, pointer, object, undefined and unset; pairs that no
// rule names answer 1, or -1 when a is a number.
#include "runtime/conversions/value_compare.h"

#include <cmath>
#include <cstring>

#include "runtime/conversions/value_convert.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"

double g_RuntimeEpsilon = 0.00001;

namespace {

bool IsReal(uint32_t kind) {
    return kind == RVK_NUMBER || kind == RVK_BOOL;
}
bool IsInt32(uint32_t kind) {
    return kind == RVK_INT32 || kind == RVK_REF;
}
// Kinds whose comparison with an array is "Illegal array use", and with undefined not comparable.
bool IsScalarOrObject(uint32_t kind) {
    return kind == RVK_NUMBER || kind == RVK_BOOL || kind == RVK_INT32 || kind == RVK_INT64 ||
           kind == RVK_REF || kind == RVK_OBJECT;
}
// Kinds that cannot be compared with unset without an error.
bool IsUnsetComparable(uint32_t kind) {
    return kind == RVK_NUMBER || kind == RVK_ARRAY || kind == RVK_OBJECT || kind == RVK_INT32 ||
           kind == RVK_INT64 || kind == RVK_BOOL || kind == RVK_REF || kind == RVK_UNSET;
}

template <typename T> int Sign(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

int WithinEpsilon(double d, double epsilon) {
    // Equal values are equal whatever the epsilon: one of NaN (a ds precision set to NaN) would make
    // every value differ from itself.
    if (d == 0 || std::fabs(d) <= epsilon) return 0;
    return d < 0 ? -1 : 1;
}

// A 64-bit integer operand: int32 and ref sign-extended from their low half, bool truncated. A ref
// against a ref compares whole payloads.
int64_t AsInt64(const RValue* value) {
    switch (RValue_GetKind(value)) {
    case RVK_INT64:
        return value->v64;
    case RVK_BOOL:
        return Double_ToInt64(value->val);
    default:
        return value->v32;
    }
}

int32_t AsInt32(const RValue* value) {
    return RValue_GetKind(value) == RVK_BOOL ? Double_ToInt32(value->val) : value->v32;
}

const char* TextOf(const RValue* value) {
    return value->str == nullptr ? nullptr : value->str->text;
}

bool ParseReal(const char* text, bool report, double* out) {
    bool failed = false;
    *out = String_ToReal(text, report, &failed);
    return !failed;
}

// number with string: no epsilon, NaN from two infinities counts as equal.
int CompareRealWithText(double a, double b) {
    const double d = a - b;
    if (std::isnan(d)) return std::isinf(a) && std::isinf(b) ? 0 : 1;
    return d == 0 ? 0 : (d < 0 ? -1 : 1);
}

int CompareStrings(const RValue* a, const RValue* b) {
    const char* x = TextOf(a);
    const char* y = TextOf(b);
    const bool xEmpty = x == nullptr || *x == '\0';
    const bool yEmpty = y == nullptr || *y == '\0';
    if (xEmpty && yEmpty) return 0;
    if (a->str == nullptr || b->str == nullptr) return 1;
    const int order = std::strcmp(x == nullptr ? "" : x, y == nullptr ? "" : y);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// String against an integer or a bool: the text parsed the integer's way; a failed parse gives 1.
// textFirst tells whether the string is a.
int CompareTextWithInteger(const RValue* text, const RValue* other, bool textFirst, bool report) {
    const char* chars = RValue_StringOrEmpty(text);
    const uint32_t kind = RValue_GetKind(other);
    int64_t parsed = 0;
    bool failed = false;
    if (kind == RVK_BOOL) {
        parsed = String_ToBool(chars, report, &failed) ? 1 : 0;
    } else {
        parsed = String_ToInt64(chars, report, &failed);
        if (kind != RVK_INT64) parsed = static_cast<int32_t>(parsed);
    }
    if (failed) return 1;
    const int64_t number = kind == RVK_BOOL ? Double_ToInt32(other->val) : AsInt64(other);
    return textFirst ? Sign(parsed, number) : Sign(number, parsed);
}

} // namespace

int RValue_Compare(const RValue* a, const RValue* b, double epsilon, bool report) {
    const uint32_t ka = RValue_GetKind(a);
    const uint32_t kb = RValue_GetKind(b);

    if (IsReal(ka) && IsReal(kb)) {
        double d = a->val - b->val;
        if (std::isnan(d)) d = std::isinf(a->val) && std::isinf(b->val) ? 0.0 : 2 * epsilon;
        return WithinEpsilon(d, epsilon);
    }
    if ((ka == RVK_NUMBER && IsInt32(kb)) || (IsInt32(ka) && kb == RVK_NUMBER)) {
        const float x = ka == RVK_NUMBER ? Double_ToFloat(a->val) : static_cast<float>(a->v32);
        const float y = kb == RVK_NUMBER ? Double_ToFloat(b->val) : static_cast<float>(b->v32);
        const float d = x - y;
        return WithinEpsilon(d, epsilon);
    }
    if ((ka == RVK_NUMBER && kb == RVK_INT64) || (ka == RVK_INT64 && kb == RVK_NUMBER)) {
        const double x = ka == RVK_NUMBER ? a->val : static_cast<double>(a->v64);
        const double y = kb == RVK_NUMBER ? b->val : static_cast<double>(b->v64);
        return WithinEpsilon(x - y, epsilon);
    }
    if (ka == RVK_NUMBER && kb == RVK_STRING) {
        double y = 0;
        return ParseReal(RValue_StringOrEmpty(b), report, &y) ? CompareRealWithText(a->val, y) : 1;
    }
    if (ka == RVK_STRING && kb == RVK_NUMBER) {
        double x = 0;
        return ParseReal(RValue_StringOrEmpty(a), report, &x) ? CompareRealWithText(x, b->val) : 1;
    }
    if (ka == RVK_STRING && kb == RVK_STRING) return CompareStrings(a, b);
    if (ka == RVK_STRING && (IsInt32(kb) || kb == RVK_INT64 || kb == RVK_BOOL))
        return CompareTextWithInteger(a, b, true, report);
    if (kb == RVK_STRING && (IsInt32(ka) || ka == RVK_INT64 || ka == RVK_BOOL))
        return CompareTextWithInteger(b, a, false, report);
    if ((ka == RVK_INT32 && kb == RVK_INT32) || (IsInt32(ka) && kb == RVK_BOOL) ||
        (ka == RVK_BOOL && IsInt32(kb)))
        return Sign(AsInt32(a), AsInt32(b));
    if (((IsInt32(ka) || ka == RVK_INT64 || ka == RVK_BOOL) && kb == RVK_INT64) ||
        (ka == RVK_INT64 && IsInt32(kb)))
        return Sign(AsInt64(a), AsInt64(b));
    if (ka == RVK_REF && kb == RVK_REF) return Sign(a->v64, b->v64);
    if (ka == RVK_ARRAY && kb == RVK_ARRAY) return a->arr != nullptr && a->arr == b->arr ? 0 : 1;
    if (ka == RVK_ARRAY && kb == RVK_UNDEFINED) return a->arr != nullptr ? 1 : 0;
    if (ka == RVK_UNDEFINED && kb == RVK_ARRAY) return b->arr != nullptr ? 1 : 0;
    if ((ka == RVK_ARRAY && IsScalarOrObject(kb)) || (IsScalarOrObject(ka) && kb == RVK_ARRAY)) {
        if (report) Code_RaiseError("Illegal array use");
        return 1;
    }
    if ((ka == RVK_PTR && kb == RVK_PTR) || (ka == RVK_OBJECT && kb == RVK_OBJECT)) {
        if (a->ptr == b->ptr) return 0;
        return a->ptr < b->ptr ? 1 : -1;
    }
    if (ka == RVK_UNDEFINED && kb == RVK_UNDEFINED) return 0;
    if ((ka == RVK_UNDEFINED && IsScalarOrObject(kb)) || (IsScalarOrObject(ka) && kb == RVK_UNDEFINED))
        return -2;
    if ((ka == RVK_UNSET && IsUnsetComparable(kb)) || (IsUnsetComparable(ka) && kb == RVK_UNSET)) {
        Code_RaiseError("Cannot compare unset variables");
        return 0;
    }
    return ka == RVK_NUMBER ? -1 : 1;
}
