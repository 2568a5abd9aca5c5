// The interpreter's bitwise and shift operators: and, or, xor, shl and shr, typed and in their
// ECMAScript forms (any mode other than 0).
#include <cmath>
#include <cstdint>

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

// Error texts for the typed path only: the shared functions below hand them to
// VM_ReadNumericBinary and VM_NoOperation. The ECMAScript path reports through ScriptTexts
// instead.
const VMOperatorTexts kAnd = VM_OPERATOR_TEXTS("DoAnd");
const VMOperatorTexts kOr = VM_OPERATOR_TEXTS("DoOr");
const VMOperatorTexts kXor = VM_OPERATOR_TEXTS("DoXor");
const VMOperatorTexts kShl = {{"DoShl :: illegal array use", "DoShl :: illegal pointer use",
                               "DoShl :: undefined value", "DoShl :: Malformed variable"},
                              VM_SIDE_TEXTS("DoShl", "2"),
                              "DoShl :: Execution Engine - Cannot operate on string type",
                              "DoShl :: Execution Error"};
const VMOperatorTexts kShr = VM_OPERATOR_TEXTS("DoShr");

enum class Bitwise { And, Or, Xor };

// Types 0 and 1 carry their value in d and are converted from double; any other type is read
// straight from l.
int64_t AsInt64(const VMOperand& operand) {
    return operand.type == 0 || operand.type == 1 ? Double_ToInt64(operand.d) : operand.l;
}

// Works at 64 bits for every width. Callers with 32-bit operands can cut the result back to 32
// bits without loss, because each result bit depends only on the same bit of a and b.
int64_t Apply(Bitwise op, int64_t a, int64_t b) {
    switch (op) {
    case Bitwise::And:
        return a & b;
    case Bitwise::Or:
        return a | b;
    default:
        return a ^ b;
    }
}

// The unset texts go into a reference error when an operand has no value; the failed texts are
// raised when a conversion ends neither done nor pending.
struct ScriptTexts {
    const char* unsetLeft;
    const char* unsetRight;
    const char* leftFailed;
    const char* rightFailed;
};

// The ECMAScript forms: both operands through JS_ToInt32 (or JS_ToUint32 where asked).
bool ScriptIntegers(uint32_t word, uint8_t* sp, const ScriptTexts& texts, bool leftUnsigned,
                    bool rightUnsigned, double* left, double* right, uint8_t** end) {
    // The end position is handed out before any check, since the caller needs it for
    // VM_FailedScriptForm when this returns false.
    VMValuePair values = VM_ReadValues(word, sp);
    *end = values.end;
    // The left side is tested first, so with both operands unset the error names the left one.
    const bool leftUnset = RValue_GetKind(&values.left) == RVK_UNSET;
    if (leftUnset || RValue_GetKind(&values.right) == RVK_UNSET) {
        VM_ReleaseValues(values);
        JS_ThrowReferenceError(leftUnset ? texts.unsetLeft : texts.unsetRight);
        return false;
    }
    RValue l = VM_Undefined(), r = VM_Undefined();
    const int leftStatus = leftUnsigned ? JS_ToUint32(&l, &values.left) : JS_ToInt32(&l, &values.left);
    // The right operand is converted only once the left one is done. Otherwise its status is set
    // to JS_DONE, so that the checks below blame the left side alone.
    const int rightStatus = leftStatus != JS_DONE ? JS_DONE
                                                  : (rightUnsigned ? JS_ToUint32(&r, &values.right)
                                                                   : JS_ToInt32(&r, &values.right));
    // Released before the statuses are examined, so success, a pending exception and a failed
    // conversion all leave with the operands released exactly once.
    VM_ReleaseValues(values);
    // A pending status returns without raising a second error on top of it.
    if (leftStatus == JS_PENDING || rightStatus == JS_PENDING) return false;
    if (leftStatus != JS_DONE || rightStatus != JS_DONE) {
        Code_RaiseErrorText(leftStatus != JS_DONE ? texts.leftFailed : texts.rightFailed);
        return false;
    }
    *left = l.val;
    *right = r.val;
    return true;
}

uint8_t* DoBitwise(uint32_t word, uint8_t* sp, VMExecContext* context, Bitwise op,
                   const VMOperatorTexts& texts, const ScriptTexts& scriptTexts) {
    // Bits 8 to 11 of the word hold the mode; any nonzero value takes the ECMAScript path.
    if (((word >> 8) & 0xF) != 0) {
        double l = 0, r = 0;
        uint8_t* end = nullptr;
        if (!ScriptIntegers(word, sp, scriptTexts, false, false, &l, &r, &end))
            return VM_FailedScriptForm(sp, end);
        // Both operands are already whole 32-bit values here. For 5 & -2 the sign-extended
        // operands give 4, and for -1 ^ 0 the low bits 0xFFFFFFFF read back as -1.
        const int32_t result = static_cast<int32_t>(
            static_cast<uint32_t>(Apply(op, static_cast<int32_t>(l), static_cast<int32_t>(r))));
        return VM_PlaceValue(end, VM_Number(result));
    }
    VMBinary b;
    if (!VM_ReadNumericBinary(context, word, sp, texts, &b)) return sp;
    // The left type sits in the high hex digit and the right type in the low one, so 0x20 is type
    // 2 on the left and type 0 on the right.
    const int pair = b.Pair();
    switch (pair) {
    case 0x00:
    case 0x02:
    case 0x20:
    case 0x03:
    case 0x30:
        // With a double on either side the work is done on 64-bit integers and the result goes
        // back as a double: 6.0 & 3 gives 2.0.
        return VM_PlaceDouble(word, b.end, static_cast<double>(Apply(op, AsInt64(b.left), AsInt64(b.right))));
    case 0x04:
    case 0x40: {
        // Xor of a double and a bool is refused and ends in VM_NoOperation, while And and Or
        // accept the pair.
        if (op == Bitwise::Xor) break;
        // Sorting the operands by type rather than by side is harmless, since And and Or give the
        // same result in either order. The flag counts as 0 or 1, so 6.0 | true gives 7.0.
        const VMOperand& number = pair == 0x04 ? b.left : b.right;
        const VMOperand& flag = pair == 0x04 ? b.right : b.left;
        return VM_PlaceDouble(word, b.end,
                              static_cast<double>(Apply(op, AsInt64(number), flag.l != 0 ? 1 : 0)));
    }
    case 0x22:
        return VM_PlaceInt32(
            word, b.end,
            static_cast<int32_t>(Apply(op, static_cast<int32_t>(b.left.l), static_cast<int32_t>(b.right.l))));
    case 0x23:
    case 0x32:
    case 0x33:
        return VM_PlaceInt64(word, b.end, Apply(op, b.left.l, b.right.l));
    // Two bools combine by truth, not by bits: stored values 2 and 1 are both true, so And gives
    // true although 2 & 1 is 0.
    case 0x44: {
        const bool x = b.left.l != 0, y = b.right.l != 0;
        const bool result = op == Bitwise::And ? (x && y) : (op == Bitwise::Or ? (x || y) : (x != y));
        return VM_PlaceBool(word, b.end, result);
    }
    default:
        break;
    }
    return VM_NoOperation(context, sp, texts, b);
}

uint8_t* DoShift(uint32_t word, uint8_t* sp, VMExecContext* context, bool left,
                 const VMOperatorTexts& texts) {
    // Bit 15 matters to right shifts only. The ECMAScript form then shifts an unsigned left
    // operand; the typed forms shift arithmetically and clear the top bit of the result.
    const bool clearTop = (word & 0x8000) != 0;
    if (((word >> 8) & 0xF) != 0) {
        const ScriptTexts scriptTexts =
            left ? ScriptTexts{"could not find variable before '<<'", "could not find variable after '<<'",
                               "DoShl - could not convert lhs expr to a number",
                               "DoShl - could not convert rhs expr to a number"}
                 : ScriptTexts{"could not find variable before '>>'", "could not find variable after '>>'",
                               "DoShr - could not convert lhs expr to a number",
                               "DoShr - could not convert rhs expr to a number"};
        double l = 0, r = 0;
        uint8_t* end = nullptr;
        const bool leftUnsigned = !left && clearTop;
        if (!ScriptIntegers(word, sp, scriptTexts, leftUnsigned, !left, &l, &r, &end))
            return VM_FailedScriptForm(sp, end);
        // Going through int64_t keeps a negative count well defined before the mask: -1 becomes
        // 31, and 33 becomes 1.
        const uint32_t count = static_cast<uint32_t>(static_cast<int64_t>(r)) & 31;
        // The left shift runs on unsigned bits and is read back as signed, so 1 << 31 gives
        // -2147483648. For -8 shifted right by 1, clearTop gives 2147483644 and its absence gives
        // -4.
        double result;
        if (left)
            result = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(l)) << count);
        else if (clearTop)
            result = static_cast<uint32_t>(l) >> count;
        else
            result = static_cast<int32_t>(l) >> count;
        return VM_PlaceValue(end, VM_Number(result));
    }
    VMBinary b;
    if (!VM_ReadNumericBinary(context, word, sp, texts, &b)) return sp;
    const int pair = b.Pair();
    // The count wraps at 64, so shifting by 64 leaves the bits as they were. Without the mask, a
    // count of 64 or more would be undefined in C++.
    const auto shift64 = [&](int64_t x, int64_t n) -> uint64_t {
        const uint32_t count = static_cast<uint32_t>(n) & 63;
        if (left) return static_cast<uint64_t>(x) << count;
        uint64_t shifted = static_cast<uint64_t>(x >> count);
        if (clearTop) shifted &= ~(uint64_t{1} << 63);
        return shifted;
    };
    // The same steps at 32 bits, with the count wrapping at 32.
    const auto shift32 = [&](int32_t x, int64_t n) -> uint32_t {
        const uint32_t count = static_cast<uint32_t>(n) & 31;
        if (left) return static_cast<uint32_t>(x) << count;
        uint32_t shifted = static_cast<uint32_t>(x >> count);
        if (clearTop) shifted &= ~(uint32_t{1} << 31);
        return shifted;
    };
    switch (pair) {
    case 0x00:
    case 0x02:
    case 0x03:
    case 0x30: {
        // The width is 64 bits even when the other operand is narrower: 1.0 << 33 gives
        // 8589934592.0. A left shift's bits are read as signed for the double, a right shift's as
        // unsigned.
        const uint64_t shifted = shift64(AsInt64(b.left), AsInt64(b.right));
        return VM_PlaceDouble(word, b.end,
                              left ? static_cast<double>(static_cast<int64_t>(shifted))
                                   : static_cast<double>(shifted));
    }
    // An int32 on the left keeps the shift at 32 bits although the count and the result are
    // doubles: 1 << 33.0 wraps the count to 1 and gives 2.0.
    case 0x20: {
        const uint32_t shifted = shift32(static_cast<int32_t>(b.left.l), AsInt64(b.right));
        return VM_PlaceDouble(word, b.end,
                              left ? static_cast<double>(static_cast<int32_t>(shifted))
                                   : static_cast<double>(shifted));
    }
    case 0x22:
        return VM_PlaceInt32(word, b.end,
                             static_cast<int32_t>(shift32(static_cast<int32_t>(b.left.l), b.right.l)));
    // One 64-bit operand on either side is enough for a 64-bit shift, so an int32 shifted by an
    // int64 count wraps at 64, not 32.
    case 0x23:
    case 0x32:
    case 0x33:
        return VM_PlaceInt64(word, b.end, static_cast<int64_t>(shift64(b.left.l, b.right.l)));
    default:
        break;
    }
    // Bool operands have no case above, so unlike in DoBitwise even a pair of bools ends here.
    return VM_NoOperation(context, sp, texts, b);
}

} // namespace

// The inline operand goes unused because both values come from the stack; the same holds for the
// other handlers below.
VM_HANDLER(DoAnd) {
    (void)operand;
    return DoBitwise(word, sp, context, Bitwise::And, kAnd,
                     {"could not find variable before '&'", "could not find variable after '&'",
                      "DoAnd - could not convert lhs expr to a number",
                      "DoAnd - could not convert rhs expr to a number"});
}

VM_HANDLER(DoOr) {
    (void)operand;
    return DoBitwise(word, sp, context, Bitwise::Or, kOr,
                     {"could not find variable before '|'", "could not find variable after '|'",
                      "DoOr - could not convert lhs expr to a number",
                      "DoOr - could not convert rhs expr to a number"});
}

VM_HANDLER(DoXor) {
    (void)operand;
    return DoBitwise(word, sp, context, Bitwise::Xor, kXor,
                     {"could not find variable before '^'", "could not find variable after '^'",
                      "DoXor - could not convert lhs expr to a number",
                      "DoXor - could not convert rhs expr to a number"});
}

VM_HANDLER(DoShl) {
    (void)operand;
    // The flag picks the direction, and DoShift derives its ECMAScript error texts from it, so
    // only the typed texts are passed.
    return DoShift(word, sp, context, true, kShl);
}

VM_HANDLER(DoShr) {
    (void)operand;
    return DoShift(word, sp, context, false, kShr);
}
