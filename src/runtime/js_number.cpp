/*
 * Converts a script value to a number, much as JavaScript's ToNumber does. JS_ToNumber switches on
 * the kind: numeric kinds are copied across, strings are parsed, and objects other than instances
 * are asked for a primitive through their valueOf, which a second call then converts. The result
 * is a double in most cases, but hexadecimal text can yield an int64. A script call can end in
 * JS_PENDING, which goes straight up to the caller with result unwritten.
 */
#include "runtime/js_number.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "instance/instance.h"
#include "runtime/code_error.h"
#include "runtime/qx_object.h"
#include "runtime/script_call.h"
#include "runtime/script_property.h"
#include "runtime/script_ref.h"

namespace {

// Overwrites the value without releasing what it held, so result must own nothing on entry.
void SetNumber(RValue* result, double number) {
    result->val = number;
    result->flags = 0;
    result->kind = RVK_NUMBER;
}

// Decodes one UTF-8 code point at text; *length receives its byte count (at least 1, never past the
// terminator).
uint32_t DecodeUtf8(const unsigned char* text, int* length) {
    const unsigned char lead = text[0];
    int count = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // The mask keeps the lead byte's payload bits. For the bytes C2 A0 count is 2, 0xC2 & 0x1F
    // leaves 2, and the loop makes (2 << 6) | 0x20 = 160, the no-break space.
    uint32_t code = count == 1 ? lead : lead & (0x7F >> count);
    for (int i = 1; i < count; ++i) {
        // The terminator fails this test too, so a sequence cut short by the end of the text is
        // not read past it; the lead byte then stands alone as its own code.
        if ((text[i] & 0xC0) != 0x80) {
            count = 1;
            code = lead;
            break;
        }
        code = (code << 6) | (text[i] & 0x3F);
    }
    *length = count;
    return code;
}

bool IsWhiteSpace(uint32_t code) {
    if (code == 32 || (code >= 9 && code <= 13) || code == 160) return true;
    // Unicode space and line/paragraph separators (classes Zs, Zl and Zp) above U+00A0.
    return code == 0x1680 || (code >= 0x2000 && code <= 0x200A) || code == 0x2028 || code == 0x2029 ||
           code == 0x202F || code == 0x205F || code == 0x3000;
}

const char* SkipWhiteSpace(const char* text) {
    for (;;) {
        int length = 0;
        const uint32_t code = DecodeUtf8(reinterpret_cast<const unsigned char*>(text), &length);
        if (code == 0 || !IsWhiteSpace(code)) return text;
        text += length;
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// prefer64 matters to hexadecimal text alone; decimal text yields a double whatever its size.
void StringToNumber(RValue* result, const char* text, bool prefer64) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const char* p = SkipWhiteSpace(text);
    if (*p == '\0') return SetNumber(result, 0.0);

    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        // A bare "0x" has no digits and is NaN, not 0.
        if (HexDigit(*p) < 0) return SetNumber(result, kNaN);
        uint64_t bits = 0;
        for (; HexDigit(*p) >= 0; ++p)
            bits = (bits << 4) | static_cast<uint64_t>(HexDigit(*p));
        if (*SkipWhiteSpace(p) != '\0') return SetNumber(result, kNaN);
        // With sixteen digits the top bit becomes the sign: 0xFFFFFFFFFFFFFFFF reads as -1.
        const int64_t number = static_cast<int64_t>(bits);
        // 0x7FFFFFFF still fits and becomes a double; 0x80000000 is one past INT32_MAX and stays
        // an int64, which keeps large values exact where a double has only 53 bits of precision.
        if (prefer64 || number < INT32_MIN || number > INT32_MAX) {
            result->v64 = number;
            result->flags = 0;
            result->kind = RVK_INT64;
            return;
        }
        return SetNumber(result, static_cast<double>(number));
    }

    double number;
    const char* end;
    if (std::strncmp(p, "+Infinity", 9) == 0) {
        number = kInf;
        end = p + 9;
    } else if (std::strncmp(p, "-Infinity", 9) == 0) {
        number = -kInf;
        end = p + 9;
    } else if (std::strncmp(p, "Infinity", 8) == 0) {
        number = kInf;
        end = p + 8;
    } else if (*p == '+' || *p == '-' || *p == '.' || (*p >= '0' && *p <= '9')) {
        char* parsed = nullptr;
        number = std::strtod(p, &parsed);
        end = parsed;
        // strtod leaves parsed at p when it finds no number, as for a lone "+" or ".".
        if (end == p) return SetNumber(result, kNaN);
    } else {
        return SetNumber(result, kNaN);
    }
    // Only white space may follow the number: "12 " gives 12, while "12px" stops at the p and
    // gives NaN.
    SetNumber(result, *SkipWhiteSpace(end) == '\0' ? number : kNaN);
}

// A value of the primitive kinds that an object conversion may answer.
bool IsPrimitive(uint32_t kind) {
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

void Release(RValue* value) {
    if (RValue_NeedsRelease(value->kind)) RValue_Free(value);
    value->ptr = nullptr;
    value->flags = 0;
    value->kind = RVK_UNDEFINED;
}

// Calls method with object as self and other and no arguments.
int CallWithSelf(QXObjectBase* object, QXObjectBase* method, RValue* answer) {
    // Starts as undefined so that the callers can inspect and release the answer even if the call
    // writes nothing to it.
    answer->ptr = nullptr;
    answer->flags = 0;
    answer->kind = RVK_UNDEFINED;
    return Script_CallFunctionObject(object, object, answer, static_cast<CScriptRef*>(method), 0, nullptr);
}

// The object's valueOf, called with the object as self: its primitive answer goes to result.
// Without a primitive answer result is NaN (a numeric hint tries valueOf alone).
int ObjectToPrimitiveNumber(RValue* result, QXObjectBase* object) {
    RValue method;
    Script_GetProperty(object, &method, "valueOf");
    // An accessor pair answers through its getter (variable id 0), or undefined without one.
    if (RValue_GetKind(&method) == RVK_OBJECT && method.obj != nullptr &&
        method.obj->objectKind == OBJECT_KIND_ACCESSOR_PAIR) {
        // This points into the pair's own slot, so the pair may be released only after the getter
        // has been called.
        const RValue* getter = method.obj->FindSlot(0);
        RValue got{};
        got.kind = RVK_UNDEFINED;
        const bool callable =
            getter != nullptr && RValue_GetKind(getter) == RVK_OBJECT && Script_IsMethodObject(getter->obj);
        const int status = callable ? CallWithSelf(object, getter->obj, &got) : JS_DONE;
        Release(&method);
        // Ownership of the getter's answer moves to method, which is the one released from here
        // on.
        method = got;
        if (status == JS_PENDING) {
            Release(&method);
            return JS_PENDING;
        }
    }
    const uint32_t kind = RValue_GetKind(&method);
    if (kind == RVK_OBJECT && Script_IsMethodObject(method.obj)) {
        RValue answer;
        const int status = CallWithSelf(object, method.obj, &answer);
        Release(&method);
        // Pending is checked before the kind matters: whatever an interrupted call left in answer
        // is dropped, and result stays untouched.
        if (status == JS_PENDING || IsPrimitive(RValue_GetKind(&answer))) {
            if (status == JS_PENDING)
                Release(&answer);
            else
                *result = answer;
            return status == JS_PENDING ? JS_PENDING : JS_DONE;
        }
        Release(&answer);
    } else {
        // A valueOf that is missing, a plain object or a primitive is no error and ends in NaN
        // below; only a kind outside those raises one.
        if (kind != RVK_UNSET && kind != RVK_OBJECT && !IsPrimitive(kind))
            Code_RaiseError("unhandled type for JS_IsCallable %d", static_cast<int>(kind));
        if (kind != RVK_UNSET) Release(&method);
    }
    SetNumber(result, std::numeric_limits<double>::quiet_NaN());
    return JS_DONE;
}

} // namespace

int JS_ToNumber(RValue* result, const RValue* value, bool prefer64) {
    switch (RValue_GetKind(value)) {
    case RVK_NUMBER:
    case RVK_BOOL:
        SetNumber(result, value->val);
        return JS_DONE;
    case RVK_INT32:
    // A reference converts through its 32-bit field alone.
    case RVK_REF:
        SetNumber(result, value->v32);
        return JS_DONE;
    case RVK_INT64:
        SetNumber(result, static_cast<double>(value->v64));
        return JS_DONE;
    case RVK_NULL:
    // Undefined counts as 0 here, where ECMAScript's ToNumber gives NaN.
    case RVK_UNDEFINED:
        SetNumber(result, 0.0);
        return JS_DONE;
    case RVK_STRING:
        StringToNumber(result, RValue_StringOrEmpty(value), prefer64);
        return JS_DONE;
    case RVK_OBJECT: {
        if (value->obj == nullptr) {
            SetNumber(result, std::numeric_limits<double>::quiet_NaN());
            return JS_DONE;
        }
        // An instance stands for its id; its valueOf is not consulted.
        if (value->obj->objectKind == OBJECT_KIND_INSTANCE) {
            SetNumber(result, static_cast<const CInstance*>(value->obj)->id);
            return JS_DONE;
        }
        RValue primitive{};
        primitive.kind = RVK_UNDEFINED;
        const int status = ObjectToPrimitiveNumber(&primitive, value->obj);
        // Nothing to release on this path: primitive is still the undefined value set above.
        if (status != JS_DONE) return status;
        // The primitive is never an object, so the recursion goes one level deep. A valueOf that
        // answers the text "0x10" gives 16 here, or an int64 16 with prefer64.
        const int converted = JS_ToNumber(result, &primitive, prefer64);
        Release(&primitive);
        return converted;
    }
    // Other kinds also answer JS_DONE, but with an unset result, so the status alone does not
    // prove that a number was produced.
    default:
        result->ptr = nullptr;
        result->flags = 0;
        result->kind = RVK_UNSET;
        return JS_DONE;
    }
}
