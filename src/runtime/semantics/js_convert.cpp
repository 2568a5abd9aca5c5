/*
 * Turns a value into a primitive, a 32-bit number, text or a truth value, and answers questions
 * about its kind. Object values go through F_JS_ToPrimitive, which calls the object's own valueOf
 * or toString by way of TryConversion; the text conversion then works on the primitive that comes
 * back. The integer conversions lean on JS_ToNumber, which returns to F_JS_ToPrimitive for
 * objects. Because such calls can run script code, they answer a status that must be checked
 * before the result is used.
 */
#include "runtime/semantics/js_convert.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "base/text/number_format.h"
#include "runtime/semantics/script_property.h"
#include "runtime/values/code_error.h"
#include "runtime/values/held_value.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/script_call.h"
#include "runtime/values/script_ref.h"

namespace {

constexpr double kTwo32 = 4294967296.0;

// Bool is left out although JS_NumberOf can read it, because the text and truth conversions treat
// it apart.
bool IsNumericKind(uint32_t kind) {
    return kind == RVK_NUMBER || kind == RVK_INT32 || kind == RVK_INT64 || kind == RVK_REF;
}

// Reads name as JS_GetMethod does; when the answer is callable, calls it with object as self and
// other. JS_DONE with *found set when that gave a primitive (in result).
int TryConversion(QXObjectBase* object, const char* name, RValue* result, bool* found) {
    *found = false;
    // Both are released however the conversion ends: the callable test raises for a property of
    // another kind, and the function may throw.
    HeldValue property;
    const int status = JS_GetMethod(object, &property.value, name);
    if (status != JS_DONE) return status;
    // An uncallable property is no failure: found stays false and the next name gets its turn.
    if (!JS_IsCallable(&property.value)) return JS_DONE;
    HeldValue answer;
    // The cast holds because the callable test lets through only an object of the method kind.
    const int called = Script_CallFunctionObject(object, object, &answer.value,
                                                 static_cast<CScriptRef*>(property.value.obj), 0, nullptr);
    if (called != JS_DONE) return called;
    if (!JS_IsPrimitiveKind(RValue_GetKind(&answer.value))) return JS_DONE;
    *result = answer.value;
    // The payload has moved to result by plain copy, so the holder is reset; otherwise its release
    // would take back what result now owns.
    answer.value = {};
    answer.value.kind = RVK_UNDEFINED;
    *found = true;
    return JS_DONE;
}

// Tries the names in order until one gives a primitive. result is written only on the way to
// JS_DONE, so a caller has nothing to release after a failed or pending status.
int ObjectToPrimitive(RValue* result, QXObjectBase* object, int hint) {
    const bool numeric = hint == JS_HINT_NUMBER || hint == 7 || hint == 10;
    bool stringFirst = hint == JS_HINT_STRING;
    // Only an unhinted conversion is affected: a Date with the number hint still uses valueOf
    // alone.
    if (!numeric && !stringFirst && object != nullptr && object->className != nullptr &&
        std::strcmp(object->className, "Date") == 0)
        stringFirst = true;
    const char* order[2] = {"valueOf", nullptr};
    if (stringFirst) {
        order[0] = "toString";
        order[1] = "valueOf";
    }
    for (const char* name : order) {
        // Skips the empty second place of the valueOf order; a null object skips both names and
        // falls to the endings below.
        if (name == nullptr || object == nullptr) continue;
        bool found = false;
        const int status = TryConversion(object, name, result, &found);
        if (status != JS_DONE) return status;
        if (found) return JS_DONE;
    }
    if (stringFirst) return JS_FAILED;
    RValue_SetReal(result, std::numeric_limits<double>::quiet_NaN());
    return JS_DONE;
}

// The shared part of the two 32-bit conversions: the number truncated and wrapped into 0 .. 2^32-1.
int ToWrapped(const RValue* value, double* wrapped) {
    RValue number;
    number.ptr = nullptr;
    number.flags = 0;
    number.kind = RVK_UNSET;
    // The local needs no release: JS_ToNumber leaves a number, an int64 or unset in it.
    // Hexadecimal text can give the int64, so "0xFFFFFFFF" arrives as 4294967295.
    const int status = JS_ToNumber(&number, value, false);
    if (status != JS_DONE) return status;
    const uint32_t kind = RValue_GetKind(&number);
    const double x = IsNumericKind(kind) ? JS_NumberOf(&number) : 0.0;
    // NaN and the infinities (all exponent bits set) wrap to 0, as zero does.
    if ((Double_ExponentTest(x) & 1) != 0 || x == 0) {
        *wrapped = 0;
        return JS_DONE;
    }
    // fmod keeps the sign of x, so a negative remainder is shifted up by 2^32: -1 becomes
    // 4294967295, while 4294967301.7 becomes 5.
    double t = std::fmod(std::trunc(x), kTwo32);
    if (t < 0) t += kTwo32;
    *wrapped = t;
    return JS_DONE;
}

void NumberToText(RValue* result, double x) {
    const char* text = nullptr;
    char buffer[256];
    // Zero and the non-finite values get fixed texts first, leaving Number_Format only finite
    // non-zero numbers; the test against 0 also catches negative zero.
    if (std::isnan(x))
        text = "NaN";
    else if (std::isinf(x))
        text = x > 0 ? "Infinity" : "-Infinity";
    else if (x == 0)
        text = "0";
    else
        text = Number_Format(buffer, x, 0, sizeof buffer) != nullptr ? buffer : "NaN";
    // result may hold anything on entry, so it is given a plain kind before the text goes in.
    RValue_SetUndefined(result);
    RValue_SetString(result, text);
}

} // namespace

bool JS_IsPrimitiveKind(uint32_t kind) {
    switch (kind) {
    case RVK_NUMBER:
    case RVK_STRING:
    case RVK_UNDEFINED:
    case RVK_INT32:
    case RVK_INT64:
    case RVK_NULL:
    case RVK_BOOL:
    case RVK_REF:
        return true;
    default:
        return false;
    }
}

// The caller vouches for the kind: whatever is not an integer kind is read as a double from val,
// which means something only for number and bool.
double JS_NumberOf(const RValue* value) {
    switch (RValue_GetKind(value)) {
    case RVK_INT32:
    case RVK_REF:
        return value->v32;
    // A double holds integers exactly up to 2^53; beyond that the value may be rounded.
    case RVK_INT64:
        return static_cast<double>(value->v64);
    default:
        return value->val;
    }
}

int F_JS_ToPrimitive(RValue* result, const RValue* value, int hint) {
    const uint32_t kind = RValue_GetKind(value);
    if (JS_IsPrimitiveKind(kind)) {
        *result = *value;
        // The plain copy duplicates the payload pointer without taking a share, so kinds that need
        // release get theirs here; numbers and the like skip it.
        if (RValue_NeedsRelease(kind)) RValue_CopyRefPayloadInline(result, value);
        return JS_DONE;
    }
    if (kind == RVK_OBJECT) return ObjectToPrimitive(result, value->obj, hint);
    Code_RaiseError("unhandled type for F_JS_ToPrimitive (%d)", static_cast<int>(kind));
    return JS_FAILED;
}

int JS_ToInt32(RValue* result, const RValue* value) {
    double wrapped = 0;
    const int status = ToWrapped(value, &wrapped);
    if (status != JS_DONE) return status;
    // The upper half of the range stands for negatives: 3000000000 becomes 3000000000 - 4294967296
    // = -1294967296, and 2147483647 stays as it is.
    RValue_SetReal(result, wrapped >= 2147483648.0 ? wrapped - kTwo32 : wrapped);
    return JS_DONE;
}

int JS_ToUint32(RValue* result, const RValue* value) {
    double wrapped = 0;
    const int status = ToWrapped(value, &wrapped);
    if (status != JS_DONE) return status;
    RValue_SetReal(result, wrapped);
    return JS_DONE;
}

int JS_ToString(RValue* result, const RValue* value) {
    const uint32_t kind = RValue_GetKind(value);
    if (IsNumericKind(kind)) {
        NumberToText(result, JS_NumberOf(value));
        return JS_DONE;
    }
    switch (kind) {
    case RVK_STRING:
        *result = *value;
        RValue_CopyRefPayloadInline(result, value);
        return JS_DONE;
    case RVK_UNDEFINED:
        RValue_SetUndefined(result);
        RValue_SetString(result, "undefined");
        return JS_DONE;
    case RVK_NULL:
        RValue_SetUndefined(result);
        RValue_SetString(result, "null");
        return JS_DONE;
    case RVK_BOOL:
        RValue_SetUndefined(result);
        RValue_SetString(result, value->val != 0 ? "true" : "false");
        return JS_DONE;
    case RVK_OBJECT: {
        RValue primitive;
        RValue_SetUndefined(&primitive);
        const int status = F_JS_ToPrimitive(&primitive, value, JS_HINT_STRING);
        if (status != JS_DONE) return status;
        // Recurses only once, because the conversion above gives nothing but primitives; the
        // temporary is released after its text has reached result.
        const int converted = JS_ToString(result, &primitive);
        RValue_FreeAndSetUndefined(&primitive);
        return converted;
    }
    default:
        RValue_SetUndefined(result);
        RValue_SetString(result, "[[unknown]]");
        return JS_DONE;
    }
}

// No conversion runs here, so an object is true without its valueOf being asked, and the text "0"
// is true because it is not empty.
bool JS_ToBoolean(const RValue* value) {
    const uint32_t kind = RValue_GetKind(value);
    if (IsNumericKind(kind)) {
        const double x = JS_NumberOf(value);
        return x != 0 && !std::isnan(x);
    }
    switch (kind) {
    case RVK_OBJECT:
        return true;
    case RVK_STRING:
        return RValue_StringOrEmpty(value)[0] != '\0';
    case RVK_BOOL:
        return value->val != 0;
    case RVK_UNDEFINED:
    case RVK_NULL:
        return false;
    default:
        Code_RaiseError("unhandled type (%d) for JS_ToBoolean", static_cast<int>(kind));
        return false;
    }
}

bool JS_IsCallable(const RValue* value) {
    const uint32_t kind = RValue_GetKind(value);
    if (JS_IsPrimitiveKind(kind) || kind == RVK_UNSET) return false;
    if (kind == RVK_OBJECT) return Script_IsMethodObject(value->obj);
    Code_RaiseError("unhandled type for JS_IsCallable %d", static_cast<int>(kind));
    return false;
}

const char* JS_TypeName(const RValue* value) {
    const uint32_t kind = RValue_GetKind(value);
    if (IsNumericKind(kind)) return "number";
    switch (kind) {
    case RVK_STRING:
        return "string";
    case RVK_UNDEFINED:
    case RVK_UNSET:
        return "undefined";
    case RVK_OBJECT:
        return Script_IsMethodObject(value->obj) ? "function" : "object";
    case RVK_NULL:
        return "object";
    case RVK_BOOL:
        return "boolean";
    default:
        return "[[unknown]]";
    }
}

// Kinds must match before values are looked at: int32 5 and number 5 differ here, though
// JS_StrictEquals finds them equal. A NaN is not even the same as itself.
bool JS_SameValue(const RValue* x, const RValue* y) {
    const uint32_t kind = RValue_GetKind(x);
    if (kind != RValue_GetKind(y)) return false;
    if (IsNumericKind(kind) || kind == RVK_BOOL) {
        const double a = JS_NumberOf(x);
        const double b = JS_NumberOf(y);
        return !std::isnan(a) && !std::isnan(b) && a == b;
    }
    switch (kind) {
    case RVK_STRING:
        return std::strcmp(RValue_StringOrEmpty(x), RValue_StringOrEmpty(y)) == 0;
    case RVK_UNDEFINED:
    case RVK_NULL:
        return true;
    case RVK_OBJECT:
        return x->obj == y->obj;
    default:
        return false;
    }
}
