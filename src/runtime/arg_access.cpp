/*
 * Reads one builtin argument as the C++ type the caller wants, converting between kinds where that
 * is allowed. The Arg_ functions pick the value by its 0-based index; the numeric ones hand it to
 * a reader that may convert a text or struct and then read the result again. A value that does not
 * fit is reported through Code_RaiseError under the name in g_pCurrentBuiltinName, and a fallback
 * such as 0 or null is returned, because that call comes back while errors are muted. Printed
 * texts and wrapped methods live in scratch memory, not in the argument.
 */
#include "runtime/arg_access.h"

#include <cstring>

#include "runtime/code_error.h"
#include "runtime/js_number.h"
#include "base/memory_manager.h"
#include "runtime/qx_object.h"
#include "runtime/ref_array.h"
#include "base/scratch.h"
#include "runtime/script_call.h"
#include "runtime/value_convert.h"
#include "runtime/value_text.h"
#include "runtime/code_function.h"
#include "script/script_table.h"

const char* g_pCurrentBuiltinName = nullptr;

namespace {

const char* BuiltinName() {
    return g_pCurrentBuiltinName == nullptr ? "" : g_pCurrentBuiltinName;
}

// The number is 1-based: index 1 in args is reported as argument 2.
void ReportType(const RValue* value, int number, const char* expecting) {
    Code_RaiseError("%s argument %d incorrect type (%s) %s", BuiltinName(), number, RValue_KindName(value),
                    expecting);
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
        // Only the start is checked here: "12abc" goes on to JS_ToNumber, while " 12" and ".5" end
        // in a type error.
        if (IsDigit(text[0])) return true;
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
        // A text such as "12" becomes a number and is read by the second pass. A failed conversion
        // gives 0.0 without the type error below.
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
        // Keeps the low 32 bits, so 4294967301 becomes 5.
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
        // Negative numbers pass through the signed conversion, so -1 comes out as 4294967295, the
        // same as for an integer -1.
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

double Arg_GetReal(const RValue* args, int index) {
    return GetReal(&args[index], index + 1, false, "expecting a Number (QXGR)");
}

float Arg_GetFloat(const RValue* args, int index) {
    // Of the numeric readers this one alone accepts a text with a leading minus: "-5" is converted
    // here and refused by Arg_GetReal.
    return static_cast<float>(GetReal(&args[index], index + 1, true, "expecting a Number (QXGF)"));
}

int32_t Arg_GetInt32(const RValue* args, int index) {
    return GetInt32(&args[index], index + 1);
}

uint32_t Arg_GetUint32(const RValue* args, int index) {
    return GetUint32(&args[index], index + 1);
}

int64_t Arg_GetInt64(const RValue* args, int index) {
    return GetInt64(&args[index], index + 1);
}

bool Arg_GetBool(const RValue* args, int index) {
    const RValue* value = &args[index];
    switch (RValue_GetKind(value)) {
    case RVK_NUMBER:
        // 0.5 itself is false, and so is every negative number, whereas the boolean kind below
        // takes anything but 0 as true.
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
    switch (RValue_GetKind(value)) {
    case RVK_STRING:
        return RValue_StringOrEmpty(value);
    case RVK_NUMBER:
    case RVK_ARRAY:
    case RVK_UNDEFINED:
    case RVK_OBJECT:
    case RVK_INT32:
    case RVK_INT64:
    case RVK_BOOL:
    case RVK_REF:
        break;
    default:
        ReportType(value, index + 1, "expecting a String (QXGS)");
        return Code_GetEmptyString();
    }
    size_t cursor = 0;
    size_t capacity = 0;
    char* text = nullptr;
    struct FreeText {
        char** text;
        // The guard holds the address of text, because the buffer is stored there only later by
        // RValue_ToString; it is freed on each return below.
        ~FreeText() { MemoryManager_Free(*text); }
    } freeText{&text};
    RValue_ToString(&cursor, &text, &capacity, value);
    if (text == nullptr) return Code_GetEmptyString();
    // The printed buffer is freed on return, so the caller gets a scratch copy. After printing,
    // cursor is the length: 2 characters need 3 bytes with the terminator.
    char* copy = static_cast<char*>(Scratch_Alloc(cursor + 1));
    if (copy == nullptr) return Code_GetEmptyString();
    std::memcpy(copy, text, cursor + 1);
    return copy;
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
        // -1 is also a possible argument value, so the result alone does not show a failure.
        // Booleans, texts and structs are not converted here.
        return -1;
    }
}

RefDynamicArrayOfRValue* Arg_GetArray(const RValue* args, int index, bool write) {
    const RValue* value = &args[index];
    if (RValue_GetKind(value) != RVK_ARRAY) {
        // The messages in this function carry the 0-based index, unlike ReportType: the first
        // argument is named as argument 0.
        Code_RaiseError("%s :: argument %d is not an array", BuiltinName(), index);
        return nullptr;
    }
    RefDynamicArrayOfRValue* array = value->arr;
    // An array value with a null pointer passes without an error, so a null result does not prove
    // that one was raised.
    if (write && array != nullptr && (array->arrayFlags & REFARRAY_IMMUTABLE)) {
        Code_RaiseError("%s :: argument %d cannot be an immutable array", BuiltinName(), index);
        return nullptr;
    }
    return array;
}

QXObjectBase* Arg_GetStruct(const RValue* args, int index) {
    const RValue* value = &args[index];
    // Instances share the object kind with structs, so objectKind has to be tested too.
    if (value->kind == RVK_OBJECT && value->obj != nullptr && value->obj->objectKind != OBJECT_KIND_INSTANCE)
        return value->obj;
    ReportType(value, index + 1, "needs to be a struct");
    return nullptr;
}

namespace {

bool IsFunctionIndexKind(uint32_t kind) {
    return kind == RVK_NUMBER || kind == RVK_INT32 || kind == RVK_INT64 || kind == RVK_BOOL;
}

bool NamesFunction(int32_t id) {
    if (id >= 0 && id < g_BuiltinFunctions.count) return true;
    // With 3 scripts the base plus 0 to 2 are valid. Comparing with the base first keeps a smaller
    // id from giving a negative offset, which would pass the count test.
    return id >= FUNCTION_ID_SCRIPT_BASE && id - FUNCTION_ID_SCRIPT_BASE < Script_Count();
}

} // namespace

bool RValue_IsCallable(const RValue* value) {
    const uint32_t kind = RValue_GetKind(value);
    if (kind == RVK_OBJECT) return Script_IsMethodObject(value->obj);
    if (!IsFunctionIndexKind(kind)) return false;
    return NamesFunction(RValue_ToInt32(value)); // these kinds convert without an error
}

// A method object is returned as it stands, pointing into args; a function index is wrapped by
// calling the builtin "method", and that result lives in scratch memory. The returned pointer is
// therefore valid only as long as whichever of the two it points into.
const RValue* Arg_GetCallable(const RValue* args, int index, QXObjectBase* self, QXObjectBase* other) {
    const RValue* value = &args[index];
    const uint32_t kind = RValue_GetKind(value);
    if (kind == RVK_OBJECT && Script_IsMethodObject(value->obj)) return value;
    int32_t methodId = -1;
    BuiltinFunctionPtr method = nullptr;
    // The order matters: the lookup fills methodId before Function_GetById uses it, and a failure
    // at any step falls through to the error at the end.
    if (IsFunctionIndexKind(kind) && RValue_IsCallable(value) && Function_Find("method", &methodId) &&
        Function_GetById(methodId, nullptr, &method, nullptr)) {
        auto* result = static_cast<RValue*>(Scratch_Alloc(sizeof(RValue)));
        if (result == nullptr) return nullptr;
        result->ptr = nullptr;
        result->flags = 0;
        // Undefined to begin with, so that a call that stores nothing fails the check below.
        result->kind = RVK_UNDEFINED;
        RValue methodArgs[2];
        methodArgs[0].ptr = nullptr;
        methodArgs[0].flags = 0;
        methodArgs[0].kind = RVK_UNDEFINED;
        methodArgs[1].val = RValue_ToInt32(value);
        methodArgs[1].flags = 0;
        methodArgs[1].kind = RVK_NUMBER;
        method(result, self, other, 2, methodArgs);
        if (RValue_GetKind(result) == RVK_OBJECT && Script_IsMethodObject(result->obj)) return result;
    }
    Code_RaiseError("%s :: argument %d is neither a method or a function", BuiltinName(), index);
    return nullptr;
}
