/*
 * Decides ==, === and < for two values. Loose equality works by reduction: one side is converted
 * and the test runs again, until both sides fall into one kind group or no rule applies. Strict
 * equality converts nothing, while the relational test brings both sides to primitives and picks
 * text or numeric order from what they became. Conversions can run script code, so a status
 * travels beside the answer, and result is written only when that status is JS_DONE.
 */
#include "runtime/semantics/js_compare.h"

#include <cmath>
#include <cstring>

#include "base/text/js_utf8.h"
#include "runtime/semantics/js_convert.h"
#include "runtime/values/code_error.h"
#include "runtime/values/held_value.h"
#include "runtime/values/rvalue.h"

namespace {

// The kind that decides how == compares: the numeric kinds are one group.
uint32_t GroupOf(const RValue* value) {
    const uint32_t kind = RValue_GetKind(value);
    return kind == RVK_INT32 || kind == RVK_INT64 || kind == RVK_REF ? RVK_NUMBER : kind;
}

// Needs both values in the given group, since it reads the same payload field of each. Kinds
// outside the cases, arrays for one, are unequal even to themselves.
bool SameGroupEqual(uint32_t group, const RValue* x, const RValue* y) {
    switch (group) {
    case RVK_NUMBER: {
        const double a = JS_NumberOf(x);
        const double b = JS_NumberOf(y);
        return !std::isnan(a) && !std::isnan(b) && a == b;
    }
    case RVK_STRING:
        return std::strcmp(RValue_StringOrEmpty(x), RValue_StringOrEmpty(y)) == 0;
    case RVK_UNDEFINED:
    case RVK_NULL:
        return true;
    case RVK_OBJECT:
        return x->obj == y->obj;
    case RVK_BOOL:
        return x->val == y->val;
    default:
        return false;
    }
}

// Raises the message for JS_FAILED alone: JS_PENDING means a script exception is already on its
// way, and a second error must not cover it.
int ConvertFailed(int status, const char* message) {
    if (status == JS_FAILED) Code_RaiseErrorText(message);
    return status;
}

// Each pass converts one operand to a simpler kind, so the recursion is short. With true and "1",
// x becomes 1, then y becomes 1, and the numeric group answers equal.
int Equals(const RValue* x, const RValue* y, bool* equal) {
    *equal = false;
    const uint32_t gx = GroupOf(x);
    const uint32_t gy = GroupOf(y);
    if (gx == gy) {
        *equal = SameGroupEqual(gx, x, y);
        return JS_DONE;
    }
    if ((gx == RVK_UNDEFINED && gy == RVK_NULL) || (gx == RVK_NULL && gy == RVK_UNDEFINED)) {
        *equal = true;
        return JS_DONE;
    }
    static const char* const kLeftNumber = "Failed to convert left-hand-side of == to a number.";
    static const char* const kRightNumber = "Failed to convert right-hand-side of == to a number.";
    HeldValue converted;
    // A bool on the right becomes a number whatever stands on the left, so null == false turns
    // into null against 0, matches no rule and ends unequal.
    if ((gx == RVK_NUMBER && gy == RVK_STRING) || (gx != RVK_BOOL && gy == RVK_BOOL)) {
        const int status = JS_ToNumber(&converted.value, y, false);
        if (status != JS_DONE) return ConvertFailed(status, kRightNumber);
        return Equals(x, &converted.value, equal);
    }
    if ((gx == RVK_STRING && gy == RVK_NUMBER) || gx == RVK_BOOL) {
        const int status = JS_ToNumber(&converted.value, x, false);
        if (status != JS_DONE) return ConvertFailed(status, kLeftNumber);
        return Equals(&converted.value, y, equal);
    }
    if ((gx == RVK_NUMBER || gx == RVK_STRING) && gy == RVK_OBJECT) {
        const int status = F_JS_ToPrimitive(&converted.value, y, JS_HINT_NUMBER);
        if (status != JS_DONE)
            return ConvertFailed(status, "Failed to convert right-hand-side of == to a primitive.");
        return Equals(x, &converted.value, equal);
    }
    if (gx == RVK_OBJECT && (gy == RVK_NUMBER || gy == RVK_STRING)) {
        int status = F_JS_ToPrimitive(&converted.value, x, JS_HINT_NUMBER);
        if (status == JS_FAILED) status = F_JS_ToPrimitive(&converted.value, x, JS_HINT_NUMBER);
        if (status != JS_DONE)
            return ConvertFailed(status, "Failed to convert left-hand-side of == to a primitive.");
        return Equals(&converted.value, y, equal);
    }
    // Pairs with no rule, such as null with 0, are a finished comparison: equal is still false
    // from the top.
    return JS_DONE;
}

// x < y for two texts: 1 or 0, by prefix first, then by the first differing code point.
double CompareTexts(const char* x, const char* y) {
    const size_t xLength = std::strlen(x);
    const size_t yLength = std::strlen(y);
    // Covers equal texts too: when y is a prefix of x, x cannot be less.
    if (yLength <= xLength && std::memcmp(x, y, yLength) == 0) return 0;
    if (xLength < yLength && std::memcmp(x, y, xLength) == 0) return 1;
    const auto* a = reinterpret_cast<const unsigned char*>(x);
    const auto* b = reinterpret_cast<const unsigned char*>(y);
    const unsigned char* aEnd = a + xLength;
    const unsigned char* bEnd = b + yLength;
    // Neither text is a prefix of the other here, so a difference lies within the shorter length.
    // For "abd" and "abc" the third pair, d and c, answers 0.
    while (a < aEnd && b < bEnd) {
        int aLength = 0;
        int bLength = 0;
        const uint32_t ca = JS_DecodeUtf8(a, aEnd, &aLength);
        const uint32_t cb = JS_DecodeUtf8(b, bEnd, &bLength);
        if (ca != cb) return ca < cb ? 1 : 0;
        a += aLength;
        b += bLength;
    }
    Code_RaiseErrorText("I don't think we should get here...");
    return 1;
}

// Expects no NaN, which JS_Compare answers before calling. The equality test comes first, so equal
// infinities and the two zeros give 0.
double CompareNumbers(double x, double y) {
    if (x == y) return 0;
    if (x == INFINITY) return 0;
    if (y == INFINITY) return 1;
    if (y == -INFINITY) return 0;
    if (x == -INFINITY) return 1;
    return x < y ? 1 : 0;
}

} // namespace

int JS_Equals(RValue* result, const RValue* x, const RValue* y) {
    bool equal = false;
    const int status = Equals(x, y, &equal);
    if (status == JS_DONE) RValue_SetReal(result, equal ? 1 : 0);
    return status;
}

bool JS_StrictEquals(const RValue* x, const RValue* y) {
    const uint32_t kx = RValue_GetKind(x);
    const uint32_t ky = RValue_GetKind(y);
    // Bool counts as a number here, so true === 1 holds without any conversion.
    const auto numberLike = [](uint32_t kind) {
        return kind == RVK_NUMBER || kind == RVK_INT32 || kind == RVK_INT64 || kind == RVK_BOOL ||
               kind == RVK_REF;
    };
    if (kx != ky && !(numberLike(kx) && numberLike(ky))) return false;
    if (numberLike(kx)) {
        const double a = JS_NumberOf(x);
        const double b = JS_NumberOf(y);
        return !std::isnan(a) && !std::isnan(b) && a == b;
    }
    switch (kx) {
    case RVK_UNDEFINED:
    case RVK_NULL:
        return true;
    case RVK_STRING:
        return std::strcmp(RValue_StringOrEmpty(x), RValue_StringOrEmpty(y)) == 0;
    case RVK_OBJECT:
        return x->obj == y->obj;
    default:
        return false;
    }
}

int JS_Compare(RValue* result, const RValue* x, const RValue* y, bool leftFirst) {
    HeldValue px;
    HeldValue py;
    int status = JS_DONE;
    // The order shows when valueOf has side effects: a > b can be asked as b < a with leftFirst
    // false, and a is still converted first.
    if (leftFirst) {
        status = F_JS_ToPrimitive(&px.value, x, JS_HINT_NUMBER);
        if (status == JS_DONE) status = F_JS_ToPrimitive(&py.value, y, JS_HINT_NUMBER);
    } else {
        status = F_JS_ToPrimitive(&py.value, y, JS_HINT_NUMBER);
        if (status == JS_DONE) status = F_JS_ToPrimitive(&px.value, x, JS_HINT_NUMBER);
    }
    if (status != JS_DONE)
        return ConvertFailed(status, "Comparison failed to convert left argument to primitive value.");

    // The choice rests on the converted kinds: "10" and "9" compare as text and give 1, while "10"
    // and 9 compare as numbers and give 0.
    if (RValue_GetKind(&px.value) == RVK_STRING && RValue_GetKind(&py.value) == RVK_STRING) {
        RValue_SetReal(result,
                       CompareTexts(RValue_StringOrEmpty(&px.value), RValue_StringOrEmpty(&py.value)));
        return JS_DONE;
    }
    HeldValue nx;
    HeldValue ny;
    status = JS_ToNumber(&nx.value, &px.value, false);
    if (status == JS_DONE) status = JS_ToNumber(&ny.value, &py.value, false);
    if (status != JS_DONE) return status;
    const double a = JS_NumberOf(&nx.value);
    const double b = JS_NumberOf(&ny.value);
    // Undefined rather than 0 lets a caller tell an unordered pair from "not less", which matters
    // when it negates the answer for >=.
    if (std::isnan(a) || std::isnan(b)) {
        RValue_SetUndefined(result);
        return JS_DONE;
    }
    RValue_SetReal(result, CompareNumbers(a, b));
    return JS_DONE;
}
