// conv: converting the top item from type 1 to type 2, typed and in the ECMAScript forms (mode
// bit 8: to a bool item; bit 9: to a number value).
#include <cinttypes>
#include <cstdio>

#include "base/text/text.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/semantics/js_convert.h"
#include "runtime/semantics/js_number.h"
#include "runtime/values/code_error.h"
#include "script/code/byte_code.h"
#include "script/vm/js_exception.h"
#include "script/vm/vm_exec.h"
#include "script/vm/vm_handlers.h"
#include "script/vm/vm_operand.h"
#include "script/vm/vm_stack.h"

namespace {

// The source folded to an effective type: 0 double, 1 float, 2 int32, 3 int64, 4 bool, 6 string.
bool ReadSource(VMExecContext* context, uint32_t word, const uint8_t* sp, VMOperand* out) {
    // The result takes over the item's payload without counting it, so a caller that gets true
    // must pass a string on, consume it or release it.
    const uint8_t type = VM_Type1(word);
    if (VM_ReadTypedItem(type, sp, out)) return true;
    // VM_ReadTypedItem has already had its chance at the typed items, so a type other than
    // variable that reaches this point cannot be converted.
    if (type != VMT_VARIABLE) {
        VM_Error(context, "DoConv :: Execution Error");
        return false;
    }
    const RValue value = VM_LoadValue(sp);
    switch (RValue_GetKind(&value)) {
    case RVK_NUMBER:
    // A bool value is folded to a double here, unlike a typed bool item. Converted to a string, a
    // bool value of 1 therefore gives "1" through %g, where effective type 4 gives "true".
    case RVK_BOOL:
        *out = {0, value.val};
        return true;
    case RVK_STRING:
        *out = {6, 0, 0, value.str};
        return true;
    case RVK_INT32:
    case RVK_REF:
        *out = {2, 0, value.v32};
        return true;
    case RVK_PTR:
    case RVK_OBJECT:
    // Pointers and objects go on as their raw 64 bits, so a conversion to an integer or a bool
    // works on the address and not on what it points to.
    case RVK_INT64:
        *out = {3, 0, value.v64};
        return true;
    case RVK_UNDEFINED:
    case RVK_NULL:
        // Undefined and null convert only to bool, where they give false. For every other
        // destination they fall through to the errors below.
        if (VM_Type2(word) == VMT_BOOL) {
            *out = {4, 0, 0};
            return true;
        }
        break;
    default:
        break;
    }
    // conv takes the item however it ends: one it cannot read is released before the error leaves the
    // stack behind.
    const uint32_t kind = RValue_GetKind(&value);
    VM_ReleaseItem(VMT_VARIABLE, sp);
    if (kind == RVK_UNDEFINED || kind == RVK_NULL)
        VM_Error(context, "DoConv :1: illegal undefined/null use");
    else if (kind == RVK_ARRAY)
        VM_Error(context, "DoConv :1: illegal array use");
    else if (kind == RVK_UNSET)
        VM_Error(context, "DoConv :1: Could not find variable");
    else
        VM_Error(context, "DoConv :1: Malformed variable");
    return false;
}

double SourceDouble(const VMOperand& source) {
    // Effective types 0 and 1 keep their number in d and the others in l. An int64 beyond 2^53 may
    // be rounded here.
    return source.type == 0 || source.type == 1 ? source.d : static_cast<double>(source.l);
}

// A text read as a base-10 integer, a number or a bool, reporting a text that is none.
int64_t TextInt64(const char* text) {
    // These three share one signature so that DoConv can hand them to VM_ParseConsuming as the
    // parser.
    bool failed = false;
    return String_ToInt64(text, true, &failed);
}
double TextReal(const char* text) {
    bool failed = false;
    return String_ToReal(text, true, &failed);
}
bool TextBool(const char* text) {
    bool failed = false;
    return String_ToBool(text, true, &failed);
}

RefCountedString* Format(const char* format, double x) {
    char text[64];
    // Six significant digits at most come out of %g, so 1234567.0 becomes "1.23457e+06", which
    // fits the buffer easily.
    std::snprintf(text, sizeof text, format, x);
    return VM_NewString(text);
}

uint8_t* ScriptConv(uint32_t word, uint8_t* sp) {
    const uint8_t type = VM_Type1(word);
    RValue value = VM_Undefined();
    VM_ReadStackOperand(&value, type, sp);
    // The stack grows downwards, so end is where the stack stands once the operand is popped, and
    // results are written below it.
    uint8_t* end = sp + VM_OperandRoom(type);
    // An unset operand has to be caught before any conversion. The failed form chosen must match
    // the item that the mode would have produced, a bool or a value.
    if (RValue_GetKind(&value) == RVK_UNSET) {
        JS_ThrowReferenceError("could not find lhs variable on conv");
        return (word & 0x100) != 0 ? VM_FailedScriptBoolForm(sp, end) : VM_FailedScriptForm(sp, end);
    }
    // Bit 8 is tested first, so a word with both mode bits set gives a bool.
    if ((word & 0x100) != 0) {
        const bool truth = JS_ToBoolean(&value);
        RValue_FreeAndSetUndefined(&value);
        end -= 4;
        VM_Store(end, int32_t{truth ? 1 : 0});
        return end;
    }
    RValue number = VM_Undefined();
    const int status = JS_ToNumber(&number, &value, false);
    // The operand is freed before the status is looked at, so that the pending, failed and
    // successful paths all leave it released.
    RValue_FreeAndSetUndefined(&value);
    if (status == JS_PENDING) return sp;
    if (status != JS_DONE || RValue_GetKind(&number) == RVK_UNSET) {
        Code_RaiseErrorText("DoConv - could not convert expr to a number");
        return VM_FailedScriptForm(sp, end);
    }
    return VM_PlaceValue(end, VM_Number(JS_NumberOf(&number)));
}

} // namespace

VM_HANDLER(DoConv) {
    (void)operand;
    // Either mode bit selects the ECMAScript form. Only words without them use the typed rules
    // below, which differ: -3 is false here as a bool.
    if ((word & 0x300) != 0) return ScriptConv(word, sp);
    VMOperand source;
    if (!ReadSource(context, word, sp, &source)) return sp;
    const uint8_t destination = VM_Type2(word);
    // Each case subtracts the size of its result from end. An int32 of four bytes converted to a
    // double starts at sp + 4 and lands at sp - 4.
    uint8_t* end = sp + VM_OperandRoom(VM_Type1(word));
    const bool text = source.type == 6;
    switch (destination) {
    case VMT_DOUBLE: {
        double x;
        if (text)
            x = VM_ParseConsuming(source, TextReal);
        else if (source.type == 1)
            x = Double_ToInt32(source.d);
        else if (source.type == 4)
            x = source.l != 0 ? 1.0 : 0.0;
        else
            x = SourceDouble(source);
        end -= 8;
        VM_Store(end, x);
        return end;
    }
    case VMT_FLOAT: {
        float x;
        if (text)
            x = Double_ToFloat(VM_ParseConsuming(source, TextReal));
        else if (source.type == 4)
            x = source.l != 0 ? 1.0f : 0.0f;
        else
            x = Double_ToFloat(SourceDouble(source));
        end -= 4;
        VM_Store(end, x);
        return end;
    }
    case VMT_INT32:
    case VMT_INT64: {
        int64_t x;
        if (text)
            x = VM_ParseConsuming(source, TextInt64);
        else if (source.type == 0 || source.type == 1)
            x = Double_ToInt64(source.d);
        else if (source.type == 4)
            x = source.l != 0 ? 1 : 0;
        else
            x = source.l;
        if (destination == VMT_INT32) {
            end -= 4;
            // Narrowing keeps the low 32 bits and goes through unsigned types, so 4294967297
            // becomes 1 and nothing saturates.
            VM_Store(end, static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(x))));
        } else {
            end -= 8;
            VM_Store(end, x);
        }
        return end;
    }
    case VMT_BOOL: {
        bool x;
        if (text) {
            x = VM_ParseConsuming(source, TextBool);
        } else if (source.type == 0 || source.type == 1) {
            // The threshold is one half and not zero: 0.5 and -3.0 are false, 0.6 is true.
            x = source.d > 0.5;
        } else if (source.type == 4) {
            x = source.l != 0;
        } else {
            // Integers must be positive to be true, so -1 is false, while a typed bool above
            // counts any nonzero value.
            x = source.l > 0;
        }
        end -= 4;
        VM_Store(end, int32_t{x ? 1 : 0});
        return end;
    }
    case VMT_VARIABLE: {
        RValue value = VM_Undefined();
        if (text) {
            // The string's reference moves from the old item into the value. No count changes,
            // because the old item is given up.
            value.str = source.s;
            value.kind = RVK_STRING;
        } else if (source.type == 3) {
            // An int64 keeps its own kind and so its full precision, while int32 and floating
            // sources become number values.
            value.v64 = source.l;
            value.kind = RVK_INT64;
        } else if (source.type == 4) {
            value = VM_BoolValue(source.l != 0);
        } else {
            value = VM_Number(SourceDouble(source));
        }
        return VM_PlaceValue(end, value);
    }
    case VMT_STRING: {
        RefCountedString* made;
        switch (source.type) {
        case 6:
            // A string converted to a string hands the same record back, with neither a copy nor a
            // release.
            made = source.s;
            break;
        case 0:
        case 1:
            made = Format("%g", source.d);
            break;
        case 2: {
            char digits[34];
            made = VM_NewString(Text_IntToString(static_cast<int32_t>(source.l), digits, 10));
            break;
        }
        case 3: {
            char digits[32];
            // The longest int64 text is 20 characters with its sign, so 32 bytes always hold it
            // and its terminator.
            std::snprintf(digits, sizeof digits, "%" PRId64, source.l);
            made = VM_NewString(digits);
            break;
        }
        default:
            made = VM_NewString(source.l != 0 ? "true" : "false");
            break;
        }
        end -= 8;
        VM_Store(end, made);
        return end;
    }
    default:
        // No case has taken the string over on this path, so its reference is dropped before the
        // error is raised.
        if (text) RefCountedString_Release(source.s);
        VM_Error(context, "DoConv :: Execution Error");
        return sp;
    }
}

VM_HANDLER(DoIntToNumber) {
    (void)word;
    (void)operand;
    (void)context;
    // A double holds every int32 exactly. The four bytes of the item are popped, and the 16-byte
    // value is placed below that point.
    const double x = VM_Load<int32_t>(sp);
    return VM_PlaceValue(sp + 4, VM_Number(x));
}

VM_HANDLER(DoDoubleToNumber) {
    (void)word;
    (void)operand;
    (void)context;
    // The double must be loaded first, because the value placed below sp + 8 overwrites its bytes.
    const double x = VM_Load<double>(sp);
    return VM_PlaceValue(sp + 8, VM_Number(x));
}
