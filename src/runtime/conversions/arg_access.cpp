/*
 * Turns script values into the numbers, texts, pointers, arrays and structs that a builtin works
 * on. Each reader looks at the kind of args[index] and either takes the stored field, converts it,
 * or raises an error and returns a fallback value. The numeric readers share one path: the kinds
 * that hold a number are read at once, while texts and structs first pass through Convert. The
 * index is used as given, so a builtin has to settle its argument count first, which
 * Arg_CountAtLeast is there for.
 */
#include "runtime/conversions/arg_access.h"
#include "base/memory/scratch.h"

#include <cstring>

#include "base/memory/memory_manager.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/semantics/js_number.h"
#include "runtime/semantics/value_text.h"
#include "runtime/values/code_error.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/script_call.h"

const char* g_pCurrentBuiltinName = nullptr;

const char* Arg_CurrentBuiltinName() {
    return g_pCurrentBuiltinName == nullptr ? "" : g_pCurrentBuiltinName;
}

bool Arg_CountAtLeast(int32_t argc, int32_t needed) {
    // Only the lower bound counts: 3 arguments given for 2 needed are accepted.
    if (argc >= needed) return true;
    Code_RaiseError("%s() - wrong number of arguments", Arg_CurrentBuiltinName());
    return false;
}

namespace {

// Whether Arg_GetString prints the value's text form (a string is its own text; other kinds are refused).
bool PrintsTextForm(const RValue* value) {
    // Arg_GetString and Arg_StringRefused both decide by this list, so a kind added here changes
    // both.
    switch (RValue_GetKind(value)) {
    case RVK_NUMBER:
    case RVK_ARRAY:
    case RVK_UNDEFINED:
    case RVK_OBJECT:
    case RVK_INT32:
    case RVK_INT64:
    case RVK_BOOL:
    case RVK_REF:
        return true;
    default:
        return false;
    }
}

void ReportType(const RValue* value, int number, const char* expecting) {
    Code_RaiseError("%s argument %d incorrect type (%s) %s", Arg_CurrentBuiltinName(), number,
                    RValue_KindName(value), expecting);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Strings whose first byte is a digit, and structs, go through the script number conversion.
bool IsConvertible(const RValue* value, bool allowMinus) {
    switch (RValue_GetKind(value)) {
    case RVK_OBJECT:
        return true;
    case RVK_STRING: {
        const char* text = RValue_StringOrEmpty(value);
        if (IsDigit(text[0])) return true;
        // text[1] is read only after a '-' was found, so it is at worst the terminator. "-7"
        // passes when allowMinus is set, "-x" does not.
        return allowMinus && text[0] == '-' && IsDigit(text[1]);
    }
    default:
        return false;
    }
}

// The converted value, or false when the conversion failed or left an exception pending.
bool Convert(const RValue* value, RValue* number) {
    number->ptr = nullptr;
    number->flags = 0;
    number->kind = RVK_UNSET;
    // Any result other than JS_DONE counts as a failure, and the numeric readers then return 0
    // without a type error.
    return JS_ToNumber(number, value, false) == JS_DONE;
}

// The numeric getters below take the value and its 1-based argument number, so that a converted
// value is read again by the same getter under the same argument number.

double GetReal(const RValue* value, int number, bool allowMinus, const char* expecting) {
    switch (RValue_GetKind(value)) {
    case RVK_NUMBER:
    case RVK_BOOL:
        return value->val;
    case RVK_INT32:
    case RVK_REF:
        return value->v32;
    case RVK_INT64:
        return static_cast<double>(value->v64);
    default:
        break;
    }
    if (IsConvertible(value, allowMinus)) {
        RValue converted;
        return Convert(value, &converted) ? GetReal(&converted, number, allowMinus, expecting) : 0.0;
    }
    ReportType(value, number, expecting);
    return 0.0;
}

int32_t GetInt32(const RValue* value, int number) {
    switch (RValue_GetKind(value)) {
    case RVK_NUMBER:
    case RVK_BOOL:
        return Double_ToInt32(value->val);
    case RVK_INT32:
    case RVK_REF:
        return value->v32;
    case RVK_INT64:
        return static_cast<int32_t>(value->v64);
    default:
        break;
    }
    if (IsConvertible(value, false)) {
        RValue converted;
        return Convert(value, &converted) ? GetInt32(&converted, number) : 0;
    }
    ReportType(value, number, "expecting a Number (QXGI32)");
    return 0;
}

uint32_t GetUint32(const RValue* value, int number) {
    switch (RValue_GetKind(value)) {
    case RVK_NUMBER:
    case RVK_BOOL:
        // A negative double is converted as signed first and then reinterpreted: -2 gives
        // 4294967294.
        if (value->val < 0) return static_cast<uint32_t>(Double_ToInt32(value->val));
        return Double_ToUint32(value->val);
    case RVK_INT32:
    case RVK_REF:
        return static_cast<uint32_t>(value->v32);
    case RVK_INT64:
        return static_cast<uint32_t>(value->v64);
    default:
        break;
    }
    if (IsConvertible(value, false)) {
        RValue converted;
        return Convert(value, &converted) ? GetUint32(&converted, number) : 0;
    }
    ReportType(value, number, "expecting a Number (QXGU32)");
    return 0;
}

int64_t GetInt64(const RValue* value, int number) {
    switch (RValue_GetKind(value)) {
    case RVK_NUMBER:
    case RVK_BOOL:
        return Double_ToInt64(value->val);
    case RVK_INT32:
    case RVK_REF:
        return value->v32;
    case RVK_INT64:
        return value->v64;
    default:
        break;
    }
    if (IsConvertible(value, false)) {
        RValue converted;
        return Convert(value, &converted) ? GetInt64(&converted, number) : 0;
    }
    ReportType(value, number, "expecting a Number");
    return 0;
}

} // namespace

double Arg_GetRealAny(const RValue* args, int index) {
    return GetReal(&args[index], index + 1, false, "expecting a Number (QXGR)");
}

float Arg_GetFloatAny(const RValue* args, int index) {
    // The true lets texts such as "-3" through; the value stays a double until this last step
    // narrows it.
    return Double_ToFloat(GetReal(&args[index], index + 1, true, "expecting a Number (QXGF)"));
}

int32_t Arg_GetInt32Any(const RValue* args, int index) {
    return GetInt32(&args[index], index + 1);
}

uint32_t Arg_GetUint32Any(const RValue* args, int index) {
    return GetUint32(&args[index], index + 1);
}

int64_t Arg_GetInt64(const RValue* args, int index) {
    return GetInt64(&args[index], index + 1);
}

bool Arg_GetBool(const RValue* args, int index) {
    const RValue* value = &args[index];
    switch (RValue_GetKind(value)) {
    case RVK_NUMBER:
        return value->val > 0.5;
    case RVK_BOOL:
        return value->val != 0;
    case RVK_PTR:
    case RVK_OBJECT:
        return value->ptr != nullptr;
    case RVK_INT32:
    case RVK_REF:
        return value->v32 > 0;
    case RVK_INT64:
        return value->v64 > 0;
    case RVK_UNDEFINED:
        return false;
    default:
        ReportType(value, index + 1, "expecting a Boolean (QXGB)");
        return false;
    }
}

const char* Arg_GetString(const RValue* args, int index) {
    const RValue* value = &args[index];
    if (RValue_GetKind(value) == RVK_STRING) return RValue_StringOrEmpty(value);
    // A string never reaches this test, having returned its own text above, so the error concerns
    // kinds without a text form, such as a pointer.
    if (!PrintsTextForm(value)) {
        ReportType(value, index + 1, "expecting a String (QXGS)");
        return Code_GetEmptyString();
    }
    size_t cursor = 0;
    size_t capacity = 0;
    char* text = nullptr;
    struct FreeText {
        char** text;
        // Runs on each way out below, including a failed scratch allocation; it reads text through
        // its address and so sees the buffer RValue_ToString stored.
        ~FreeText() { MemoryManager_Free(*text); }
    } freeText{&text};
    RValue_ToString(&cursor, &text, &capacity, value);
    if (text == nullptr) return Code_GetEmptyString();
    char* copy = static_cast<char*>(Scratch_Alloc(cursor + 1));
    if (copy == nullptr) return Code_GetEmptyString();
    // The extra byte carries the terminator, and even a printed text of length 0 gets its own
    // address, which Arg_StringRefused relies on.
    std::memcpy(copy, text, cursor + 1);
    return copy;
}

// Tells a failed printing from a text that happens to be empty, by comparing addresses and not
// characters. The text must be the pointer that Arg_GetString returned for the same argument.
// Strings and the kinds already reported as a type error give false; a number whose printing or
// scratch copy failed gives true.
bool Arg_StringRefused(const RValue* args, int index, const char* text) {
    // A printed form is never the shared empty text: even an empty one is a scratch copy.
    return PrintsTextForm(&args[index]) && text == Code_GetEmptyString();
}

void* Arg_GetPointer(const RValue* args, int index) {
    const RValue* value = &args[index];
    if (RValue_GetKind(value) == RVK_PTR) return value->ptr;
    ReportType(value, index + 1, "expecting a Pointer");
    return nullptr;
}

int64_t Arg_GetPtrOrInt(const RValue* args, int index) {
    const RValue* value = &args[index];
    switch (RValue_GetKind(value)) {
    case RVK_NUMBER:
        return Double_ToInt64(value->val);
    case RVK_PTR:
    case RVK_INT64:
        return value->v64;
    case RVK_INT32:
    case RVK_REF:
        return value->v32;
    default:
        ReportType(value, index + 1, "expecting a Number or Pointer");
        // A caller cannot tell this -1 from an argument that really is -1.
        return -1;
    }
}

RefDynamicArrayOfRValue* Arg_GetArray(const RValue* args, int index, bool write) {
    const RValue* value = &args[index];
    if (RValue_GetKind(value) != RVK_ARRAY) {
        // Counted from 0, so the first argument appears as argument 0 here but as argument 1 in
        // ReportType messages.
        Code_RaiseError("%s :: argument %d is not an array", Arg_CurrentBuiltinName(), index);
        return nullptr;
    }
    RefDynamicArrayOfRValue* array = value->arr;
    // The immutable flag matters only to callers that mean to write; a null array is let through
    // and returned as null without an error.
    if (write && array != nullptr && (array->arrayFlags & REFARRAY_IMMUTABLE)) {
        Code_RaiseError("%s :: argument %d cannot be an immutable array", Arg_CurrentBuiltinName(), index);
        return nullptr;
    }
    return array;
}

QXObjectBase* Arg_GetStruct(const RValue* args, int index) {
    const RValue* value = &args[index];
    // The pointer is tested before objectKind is read, and an instance is refused although it has
    // the object kind too.
    if (value->kind == RVK_OBJECT && value->obj != nullptr && value->obj->objectKind != OBJECT_KIND_INSTANCE)
        return value->obj;
    ReportType(value, index + 1, "needs to be a struct");
    return nullptr;
}
