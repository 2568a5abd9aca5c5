// The interpreter's unary operators neg and not, and conv, typed and in their ECMAScript forms.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/code_error.h"
#include "runtime/js_convert.h"
#include "runtime/js_number.h"
#include "runtime/value_convert.h"
#include "script/byte_code.h"
#include "script/js_exception.h"
#include "script/vm_exec.h"
#include "script/vm_handlers.h"
#include "script/vm_operand.h"
#include "script/vm_stack.h"

namespace {

// Flips the sign bit instead of subtracting from zero, so 0.0 becomes -0.0, where 0 - x would give
// 0.0.
double Negate(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits ^= uint64_t{1} << 63;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// Parses a string record as `sub` does, releasing it; false after raising.
bool ParseRecord(VMExecContext* context, RefCountedString* record, const char* failure, double* out) {
    VMOperand operand;
    operand.type = 6;
    operand.s = record;
    if (!VM_ParseOperand(context, &operand, failure)) return false;
    *out = operand.d;
    return true;
}

// The operand of an ECMAScript unary form as a number; false after raising or while unwinding.
bool ScriptNumber(uint8_t type, uint8_t* sp, const char* unset, const char* failed, double* out) {
    // Reads the operand into a value of its own and converts that. The copy is released as soon as
    // the conversion returns, before its status is looked at, so the pending and failed paths need
    // no release of their own.
    RValue value = VM_Undefined();
    VM_ReadStackOperand(&value, type, sp);
    if (RValue_GetKind(&value) == RVK_UNSET) {
        JS_ThrowReferenceError(unset);
        return false;
    }
    RValue number = VM_Undefined();
    const int status = JS_ToNumber(&number, &value, false);
    RValue_FreeAndSetUndefined(&value);
    // An exception is already under way here, so no second error is raised over it.
    if (status == JS_PENDING) return false;
    if (status != JS_DONE || RValue_GetKind(&number) == RVK_UNSET) {
        Code_RaiseErrorText(failed);
        return false;
    }
    *out = JS_NumberOf(&number);
    return true;
}

// Serves both signs: mode 2 is unary plus, which stops after the conversion to a number, while
// mode 1 also negates. The result is placed from the address just past the operand, so the
// operand's room is given up whatever its type was.
uint8_t* ScriptUnary(uint32_t word, uint8_t* sp, bool negate) {
    const uint8_t type = VM_Type1(word);
    const bool plus = ((word >> 8) & 0xF) == 2;
    double x = 0;
    if (!ScriptNumber(type, sp,
                      plus ? "could not find lhs variable in unary - #2"
                           : "could not find lhs variable in unary-",
                      "Unary - could not convert expr to a number", &x))
        return sp;
    // NaN is replaced by the quiet NaN rather than having its sign bit flipped.
    if (negate && !plus) x = std::isnan(x) ? VM_QuietNaN() : Negate(x);
    return VM_PlaceValue(sp + VM_OperandRoom(type), VM_Number(x));
}

} // namespace

// Modes 1 and 2 take the ECMAScript path, which may move the stack pointer. The typed forms
// overwrite the operand in its own slot and return sp unchanged, as do the error paths.
VM_HANDLER(DoNeg) {
    (void)operand;
    const uint32_t mode = (word >> 8) & 0xF;
    if (mode == 1 || mode == 2) return ScriptUnary(word, sp, true);
    switch (VM_Type1(word)) {
    case VMT_DOUBLE:
        VM_Store(sp, Negate(VM_Load<double>(sp)));
        return sp;
    case VMT_FLOAT:
        VM_Store(sp, VM_Load<uint32_t>(sp) ^ 0x80000000u);
        return sp;
    // Bools are negated as 32-bit integers, so 1 becomes -1. The subtraction is unsigned because
    // negating the lowest int32 would overflow as signed arithmetic; here 0 - 0x80000000 wraps to
    // 0x80000000 again.
    case VMT_INT32:
    case VMT_BOOL:
        VM_Store(sp, static_cast<int32_t>(0u - VM_Load<uint32_t>(sp)));
        return sp;
    case VMT_INT64:
        VM_Store(sp, static_cast<int64_t>(0 - VM_Load<uint64_t>(sp)));
        return sp;
    case VMT_STRING: {
        double x = 0;
        if (!ParseRecord(context, VM_Load<RefCountedString*>(sp),
                         "DoNeg :: Execution Engine - Cannot operate on string type", &x))
            return sp;
        // The 8-byte double exactly replaces the 8-byte record pointer, so sp stays where it is.
        VM_Store(sp, -x);
        return sp;
    }
    case VMT_VARIABLE:
        break;
    default:
        return sp;
    }
    RValue value = VM_LoadValue(sp);
    switch (RValue_GetKind(&value)) {
    // Only the payload changes: a bool holding 1.0 becomes -1.0 and keeps its bool kind.
    case RVK_NUMBER:
    case RVK_BOOL:
        value.val = Negate(value.val);
        break;
    case RVK_INT32:
        value.v32 = static_cast<int32_t>(0u - static_cast<uint32_t>(value.v32));
        break;
    case RVK_INT64:
        value.v64 = static_cast<int64_t>(0 - static_cast<uint64_t>(value.v64));
        break;
    case RVK_STRING: {
        double x = 0;
        if (!ParseRecord(context, value.str, "DoNeg :: Execution Engine - Cannot operate on string type", &x))
            return sp;
        // The parse has released the record, so the whole value is replaced and no longer refers
        // to it.
        value = VM_Number(-x);
        break;
    }
    case RVK_ARRAY:
        VM_Error(context, "DoNeg :1: illegal array use");
        return sp;
    case RVK_PTR:
        VM_Error(context, "DoNeg :1: illegal pointer use");
        return sp;
    case RVK_UNDEFINED:
        VM_Error(context, "DoNeg :1: undefined value");
        return sp;
    default:
        VM_Error(context, "DoNeg :1: Malformed variable");
        return sp;
    }
    VM_StoreValue(sp, value);
    return sp;
}

// Mode 1 is the ECMAScript logical not and mode 2 its bitwise not. Otherwise the operand's type
// decides: typed bools are inverted logically, and the other handled types get a bitwise
// complement in place.
VM_HANDLER(DoNot) {
    (void)operand;
    const uint32_t mode = (word >> 8) & 0xF;
    const uint8_t type = VM_Type1(word);
    if (mode == 1) {
        RValue value = VM_Undefined();
        VM_ReadStackOperand(&value, type, sp);
        if (RValue_GetKind(&value) == RVK_UNSET) {
            JS_ThrowReferenceError("could not find lhs variable in logical not");
            return sp;
        }
        const bool truth = JS_ToBoolean(&value);
        RValue_FreeAndSetUndefined(&value);
        // The result is a 4-byte integer whose end lies where the operand ended: with an operand
        // room of 16 bytes, sp moves up by 12.
        uint8_t* end = sp + VM_OperandRoom(type) - 4;
        VM_Store(end, int32_t{truth ? 0 : 1});
        return end;
    }
    if (mode == 2) {
        RValue value = VM_Undefined();
        VM_ReadStackOperand(&value, type, sp);
        if (RValue_GetKind(&value) == RVK_UNSET) {
            JS_ThrowReferenceError("could not find lhs variable in binary not");
            return sp;
        }
        RValue number = VM_Undefined();
        const int status = JS_ToInt32(&number, &value);
        RValue_FreeAndSetUndefined(&value);
        if (status == JS_PENDING) return sp;
        if (status != JS_DONE) {
            Code_RaiseErrorText("Unary ~ could not convert expr to a number");
            return sp;
        }
        // The complement is taken on 32 bits and stored as a number, so 5 gives -6.
        return VM_PlaceValue(sp + VM_OperandRoom(type), VM_Number(~static_cast<int32_t>(number.val)));
    }
    switch (type) {
    // Goes through a 64-bit integer and back, so 5.0 becomes -6.0. A result beyond 2^53 in size
    // may be rounded when it returns to double.
    case VMT_DOUBLE:
        VM_Store(sp, static_cast<double>(~Double_ToInt64(VM_Load<double>(sp))));
        return sp;
    // Floats go through 32 bits, not the 64 used for doubles.
    case VMT_FLOAT:
        VM_Store(sp, static_cast<float>(~Double_ToInt32(VM_Load<float>(sp))));
        return sp;
    case VMT_INT32:
        VM_Store(sp, ~VM_Load<int32_t>(sp));
        return sp;
    case VMT_INT64:
        VM_Store(sp, ~VM_Load<int64_t>(sp));
        return sp;
    // Zero becomes 1 and any other word becomes 0, so the result is a proper bool even when the
    // operand was not 0 or 1.
    case VMT_BOOL:
        VM_Store(sp, int32_t{VM_Load<int32_t>(sp) == 0 ? 1 : 0});
        return sp;
    case VMT_STRING: {
        double x = 0;
        if (!ParseRecord(context, VM_Load<RefCountedString*>(sp),
                         "DoNot :: Execution Engine - Cannot operate on string type", &x))
            return sp;
        VM_Store(sp, static_cast<double>(~Double_ToInt64(x)));
        return sp;
    }
    case VMT_VARIABLE:
        break;
    default:
        return sp;
    }
    RValue value = VM_LoadValue(sp);
    switch (RValue_GetKind(&value)) {
    // Unlike the typed bool above, a bool inside a value is complemented as a number: 1 becomes
    // -2, with the kind left alone.
    case RVK_NUMBER:
    case RVK_BOOL:
        value.val = static_cast<double>(~Double_ToInt64(value.val));
        break;
    case RVK_INT32:
        value.v32 = ~value.v32;
        break;
    case RVK_INT64:
        value.v64 = ~value.v64;
        break;
    case RVK_STRING: {
        double x = 0;
        if (!ParseRecord(context, value.str, "DoNot :: Execution Engine - Cannot operate on string type", &x))
            return sp;
        value = VM_Number(static_cast<double>(~Double_ToInt64(x)));
        break;
    }
    case RVK_ARRAY:
        VM_Error(context, "DoNot :: illegal array use");
        return sp;
    // Undefined and pointer values end here too, without the separate messages that DoNeg gives
    // them.
    default:
        VM_Error(context, "DoNot :: Malformed variable");
        return sp;
    }
    VM_StoreValue(sp, value);
    return sp;
}
