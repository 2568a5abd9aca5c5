/*
 * Converts a value to a number: simple kinds are read directly, text goes through a small parser,
 * and an object either answers with its instance id or is first reduced to a primitive and
 * converted again. The id comes from a reader installed through JS_SetInstanceIdReader, kept in
 * one global and consulted at conversion time. Kinds with no number still answer JS_DONE, so
 * callers have to look at the kind of the result.
 */
#include "runtime/semantics/js_number.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/text/js_utf8.h"
#include "runtime/semantics/js_convert.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/rvalue.h"

namespace {

InstanceIdReader g_instanceIdReader = nullptr;

bool IsWhiteSpace(uint32_t code) {
    if (code == 32 || (code >= 9 && code <= 13) || code == 160) return true;
    // Unicode space and line/paragraph separators (classes Zs, Zl and Zp) above U+00A0.
    return code == 0x1680 || (code >= 0x2000 && code <= 0x200A) || code == 0x2028 || code == 0x2029 ||
           code == 0x202F || code == 0x205F || code == 0x3000;
}

const char* SkipWhiteSpace(const char* text) {
    const auto* at = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = at + std::strlen(text);
    while (at < end) {
        int length = 0;
        // Steps by whole code points, since several of the accepted spaces take more than one byte
        // in UTF-8.
        if (!IsWhiteSpace(JS_DecodeUtf8(at, end, &length))) break;
        at += length;
    }
    return reinterpret_cast<const char*>(at);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void StringToNumber(RValue* result, const char* text, bool prefer64) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const char* p = SkipWhiteSpace(text);
    if (*p == '\0') return RValue_SetReal(result, 0.0);

    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        if (HexDigit(*p) < 0) return RValue_SetReal(result, kNaN);
        uint64_t bits = 0;
        // Each digit adds four bits: "0x1F" gives 1, then 1 * 16 + 15 = 31.
        for (; HexDigit(*p) >= 0; ++p)
            bits = (bits << 4) | static_cast<uint64_t>(HexDigit(*p));
        if (*SkipWhiteSpace(p) != '\0') return RValue_SetReal(result, kNaN);
        const int64_t number = static_cast<int64_t>(bits);
        // Without prefer64, "0x7FFFFFFF" stays a plain number, while "0x80000000" is 2147483648,
        // one past INT32_MAX, and becomes an int64.
        if (prefer64 || number < INT32_MIN || number > INT32_MAX) {
            result->v64 = number;
            result->flags = 0;
            result->kind = RVK_INT64;
            return;
        }
        return RValue_SetReal(result, static_cast<double>(number));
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
        // A lone sign or dot passes the first-character test but leaves strtod nothing to consume.
        if (end == p) return RValue_SetReal(result, kNaN);
    } else {
        return RValue_SetReal(result, kNaN);
    }
    // The whole text must be used up: "12 " gives 12, "12px" gives NaN.
    RValue_SetReal(result, *SkipWhiteSpace(end) == '\0' ? number : kNaN);
}

} // namespace

int JS_ToNumber(RValue* result, const RValue* value, bool prefer64) {
    switch (RValue_GetKind(value)) {
    case RVK_NUMBER:
    case RVK_BOOL:
        RValue_SetReal(result, value->val);
        return JS_DONE;
    case RVK_INT32:
    case RVK_REF:
        RValue_SetReal(result, value->v32);
        return JS_DONE;
    case RVK_INT64:
        RValue_SetReal(result, static_cast<double>(value->v64));
        return JS_DONE;
    case RVK_NULL:
    case RVK_UNDEFINED:
        RValue_SetReal(result, 0.0);
        return JS_DONE;
    case RVK_STRING:
        StringToNumber(result, RValue_StringOrEmpty(value), prefer64);
        return JS_DONE;
    case RVK_OBJECT: {
        // The instance test comes before any valueOf lookup, so an installed reader decides alone.
        if (value->obj != nullptr && value->obj->objectKind == OBJECT_KIND_INSTANCE &&
            g_instanceIdReader != nullptr) {
            RValue_SetReal(result, g_instanceIdReader(value->obj));
            return JS_DONE;
        }
        RValue primitive{};
        primitive.kind = RVK_UNDEFINED;
        const int status = F_JS_ToPrimitive(&primitive, value, JS_HINT_NUMBER);
        // Nothing was stored in primitive on this path, so there is nothing to release.
        if (status != JS_DONE) return status;
        // One more round is enough, as primitive can no longer be an object.
        const int converted = JS_ToNumber(result, &primitive, prefer64);
        RValue_FreeAndSetUndefined(&primitive);
        return converted;
    }
    default:
        result->ptr = nullptr;
        result->flags = 0;
        result->kind = RVK_UNSET;
        return JS_DONE;
    }
}

void JS_SetInstanceIdReader(InstanceIdReader reader) {
    // Replaces any earlier reader; null sends instances through the ordinary object conversion
    // again.
    g_instanceIdReader = reader;
}
