// The interpreter's arithmetic operators: add, sub, mul, div, rem and mod, in their typed forms and
// their ECMAScript forms (bits 8-11 of the word).
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/memory/memory_manager.h"
#include "base/numbers/math_util.h"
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

// Error texts by operator: one set for each side, then the text for a string operand, then the
// general execution error. The string text is null in kAdd and kMul because DoAdd and DoMul have
// cases that accept strings.
const VMOperatorTexts kAdd = {VM_SIDE_TEXTS("DoAdd", "1"), VM_SIDE_TEXTS("DoAdd", "2"), nullptr,
                              "DoAdd :: Execution Error"};
const VMOperatorTexts kSub = {VM_SIDE_TEXTS("DoSub", "1"), VM_SIDE_TEXTS("DoSub", "2"),
                              "DoSub :: Execution Engine - Cannot operate on string type",
                              "DoSub:: Execution Error"};
const VMOperatorTexts kMul = {
    {"illegal array use", "illegal pointer use", "undefined value", "Variable is malformed"},
    {"Variable is malformed", "illegal pointer use", "undefined value", "Variable is malformed"},
    nullptr,
    "DoMul :: Execution Error"};
const VMOperatorTexts kDiv = VM_OPERATOR_TEXTS("DoDiv");
const VMOperatorTexts kRem = VM_OPERATOR_TEXTS("DoRem");
const VMOperatorTexts kMod = VM_OPERATOR_TEXTS("DoMod");

// A string result of the text repeated n times can be at most this long.
constexpr int64_t kLongestRepeat = INT32_MAX - 1;

// Types 0 and 1 keep their value in d and the others used here in l, so reading the wrong member
// would give garbage. An int64 beyond 2^53 in size may be rounded by the conversion.
double AsDouble(const VMOperand& operand) {
    return operand.type == 0 || operand.type == 1 ? operand.d : static_cast<double>(operand.l);
}

// A null record and a record without text both read as the empty string, so callers can use strlen
// and memcpy on the result without a check. The pointer belongs to the record and must not be used
// after the operand is released.
const char* TextOf(const RefCountedString* record) {
    return record != nullptr && record->text != nullptr ? record->text : "";
}

// The text read as a base-10 integer, or as a number, reporting a text that is neither.
int64_t TextAsInt64(const char* text) {
    // The call needs somewhere to put its flag, but the flag goes no further: callers get just the
    // returned number.
    bool failed = false;
    return String_ToInt64(text, true, &failed);
}
double TextAsReal(const char* text) {
    bool failed = false;
    return String_ToReal(text, true, &failed);
}

// Keeps the low 32 bits, going through unsigned types so that the cut is modular. For example,
// 2147483647 + 1 arrives as 2147483648 and leaves as -2147483648.
int32_t Wrap32(int64_t x) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(x)));
}

// fmod, through the integer remainder for a positive whole dividend below 2^53 and a whole divisor, where
// both are exact and agree.
double Modulo(double left, double right) {
    // 2^53: below it every whole number has an exact double, so the casts to int64_t and back lose
    // nothing.
    constexpr double kExact = 9007199254740992.0;
    // The divisor must not be zero, since the integer path would then divide by zero; both callers
    // test for that first. A NaN on either side fails these comparisons and goes to fmod, as do
    // zero and negative dividends, so the casts below never see a value outside the int64_t range.
    if (left > 0 && left < kExact && std::fabs(right) < kExact) {
        const auto whole = static_cast<int64_t>(left), divisor = static_cast<int64_t>(right);
        // A fraction on either side fails the round trip: 5.5 becomes 5, which differs, so fmod
        // takes it. With 7 and -3 both match, the divisor's size is 3 and the result is 1, the
        // same as fmod(7, -3).
        if (static_cast<double>(whole) == left && static_cast<double>(divisor) == right) {
            // The remainder takes the dividend's sign (positive here), whatever the divisor's.
            const uint64_t size =
                divisor < 0 ? 0 - static_cast<uint64_t>(divisor) : static_cast<uint64_t>(divisor);
            // When both values fit in 32 bits the narrower division gives the same remainder;
            // larger ones take the 64-bit division below.
            if (whole <= UINT32_MAX && size <= UINT32_MAX)
                return static_cast<double>(static_cast<uint32_t>(whole) % static_cast<uint32_t>(size));
            return static_cast<double>(static_cast<uint64_t>(whole) % size);
        }
    }
    return std::fmod(left, right);
}

// A pair holds the left type in the high four bits and the right type in the low four: 0 is a
// double, 2 an int32, 3 an int64 and 6 a string. These are the pairs with a double on at least one
// side and a number on the other, so 0x20 is int32 with double.
bool IsDoublePair(int pair) {
    return pair == 0x00 || pair == 0x02 || pair == 0x03 || pair == 0x20 || pair == 0x30;
}
// At least one int64 and no double. 0x22 is left out because two int32 operands give an int32
// result, which the handlers treat separately.
bool IsInt64Pair(int pair) {
    return pair == 0x23 || pair == 0x32 || pair == 0x33;
}

// The text repeated count times as a new string; null when it would be too long or its block cannot
// be had.
RefCountedString* Repeat(const RefCountedString* record, int64_t count) {
    // The text still belongs to the record, so the caller releases its operand only after this
    // returns.
    const char* text = TextOf(record);
    const int64_t length = static_cast<int64_t>(std::strlen(text));
    // This must come before the limit check, which divides by length. A zero or negative count
    // gives an empty string, not an error.
    if (count <= 0 || length == 0) return VM_NewString("");
    // Dividing the limit avoids the overflow that length * count could have. With a length of 3
    // the largest count is 2147483646 / 3 = 715827882; one more is refused.
    if (count > kLongestRepeat / length) return nullptr;
    const size_t total = static_cast<size_t>(length * count);
    // The loop below copies the characters without a terminator, so the final zero has to come
    // from the allocation. That is why this call passes true, while the joins in DoAdd and
    // AddMode1 pass false and copy the terminator themselves.
    char* built = static_cast<char*>(MemoryManager_Alloc(total + 1, __FILE__, __LINE__, true));
    if (built == nullptr) return nullptr;
    for (int64_t i = 0; i < count; ++i)
        std::memcpy(built + i * length, text, static_cast<size_t>(length));
    RefCountedString* made = VM_NewString(built);
    MemoryManager_Free(built);
    return made;
}

// The ECMAScript forms: both operands as values; JS_ToNumber of each with the side's text.
struct NumberPair {
    double left;
    double right;
};

// Reads both values; false (after raising, or with a script exception pending) when the operator
// stops. unsetLeft/unsetRight: the reference errors of unset operands (unsetRight null: one text for
// both).
bool ReadNumbers(uint32_t word, uint8_t* sp, const char* unsetLeft, const char* unsetRight,
                 const char* leftText, const char* rightText, NumberPair* numbers, uint8_t** end) {
    // The end is handed out before anything can fail, because callers pass it to
    // VM_FailedScriptForm when this returns false. From here on, each path has to release the
    // values exactly once.
    VMValuePair values = VM_ReadValues(word, sp);
    *end = values.end;
    // Both kinds are noted before the values are released, as they are still needed to choose the
    // error. If both sides are unset, the left one is reported.
    const bool leftUnset = RValue_GetKind(&values.left) == RVK_UNSET;
    const bool rightUnset = RValue_GetKind(&values.right) == RVK_UNSET;
    if (leftUnset || rightUnset) {
        VM_ReleaseValues(values);
        JS_ThrowReferenceError(leftUnset || unsetRight == nullptr ? unsetLeft : unsetRight);
        return false;
    }
    RValue l = VM_Undefined(), r = VM_Undefined();
    // The left side is converted first, and the right side only if that succeeded, so a failing
    // left operand prevents any effect of converting the right. The skipped right status counts as
    // done, which lets the code below blame the left side.
    const int leftStatus = JS_ToNumber(&l, &values.left, false);
    const int rightStatus = leftStatus == JS_DONE ? JS_ToNumber(&r, &values.right, false) : JS_DONE;
    VM_ReleaseValues(values);
    // A conversion that reports success but yields an unset value is treated as a failure too.
    if (leftStatus != JS_DONE || rightStatus != JS_DONE || RValue_GetKind(&l) == RVK_UNSET ||
        RValue_GetKind(&r) == RVK_UNSET) {
        // A script exception is already on its way, so raising an error text as well would report
        // the same failure twice.
        if (leftStatus == JS_PENDING || rightStatus == JS_PENDING) return false;
        Code_RaiseErrorText(leftStatus != JS_DONE || RValue_GetKind(&l) == RVK_UNSET ? leftText : rightText);
        return false;
    }
    numbers->left = JS_NumberOf(&l);
    numbers->right = JS_NumberOf(&r);
    return true;
}

// The ECMAScript '+': both sides become primitives first, and only then is it decided between
// joining and adding. 1 and "2" give "12", while 1 and 2 give 3. Each failure ends in
// VM_FailedScriptForm.
uint8_t* AddMode1(uint32_t word, uint8_t* sp) {
    VMValuePair values = VM_ReadValues(word, sp);
    if (RValue_GetKind(&values.left) == RVK_UNSET || RValue_GetKind(&values.right) == RVK_UNSET) {
        // Taken before the release, since the choice of text below still depends on it.
        const bool left = RValue_GetKind(&values.left) == RVK_UNSET;
        VM_ReleaseValues(values);
        JS_ThrowReferenceError(left ? "could not find variable before '+' operator"
                                    : "could not find variable after '+' operator");
        return VM_FailedScriptForm(sp, values.end);
    }
    RValue l = VM_Undefined(), r = VM_Undefined();
    // Left goes before right, and the right side is not touched if the left did not finish. Only
    // JS_FAILED raises a text here; any other unfinished status passes through to the exit at the
    // end.
    int status = F_JS_ToPrimitive(&l, &values.left, JS_HINT_NONE);
    if (status == JS_DONE) {
        status = F_JS_ToPrimitive(&r, &values.right, JS_HINT_NONE);
        if (status == JS_FAILED)
            Code_RaiseErrorText("Could not convert right-hand-side of add operator to a primitive");
    } else if (status == JS_FAILED) {
        Code_RaiseErrorText("Could not convert left-hand-side of add operator to a primitive");
    }
    // The primitives in l and r are used from here on, so the operands can go whether or not the
    // conversions succeeded.
    VM_ReleaseValues(values);
    RValue result = VM_Undefined();
    if (status == JS_DONE) {
        // Tested on the primitives and not on the original operands, so an object that converts to
        // a string also leads to joining.
        if (RValue_GetKind(&l) == RVK_STRING || RValue_GetKind(&r) == RVK_STRING) {
            RValue lt = VM_Undefined(), rt = VM_Undefined();
            JS_ToString(&lt, &l);
            JS_ToString(&rt, &r);
            const char* a = RValue_StringOrEmpty(&lt);
            const char* b = RValue_StringOrEmpty(&rt);
            const size_t la = std::strlen(a), lb = std::strlen(b);
            char* joined = static_cast<char*>(MemoryManager_Alloc(la + lb + 1, __FILE__, __LINE__, false));
            if (joined != nullptr) {
                std::memcpy(joined, a, la);
                // The extra byte copies the terminator of b, which also ends the joined text.
                std::memcpy(joined + la, b, lb + 1);
                result.str = VM_NewString(joined);
                result.kind = RVK_STRING;
                MemoryManager_Free(joined);
            } else {
                status = JS_FAILED; // reported as out of memory
            }
            // a and b may point into these two values, so they are freed only after the copying is
            // done.
            RValue_FreeAndSetUndefined(&lt);
            RValue_FreeAndSetUndefined(&rt);
        } else {
            RValue ln = VM_Undefined(), rn = VM_Undefined();
            const int leftStatus = JS_ToNumber(&ln, &l, false);
            const int rightStatus = leftStatus == JS_DONE ? JS_ToNumber(&rn, &r, false) : JS_DONE;
            // The first status that is not done wins, which is the left one if both were tried.
            status = leftStatus != JS_DONE ? leftStatus : rightStatus;
            if (status == JS_FAILED || RValue_GetKind(&ln) == RVK_UNSET || RValue_GetKind(&rn) == RVK_UNSET) {
                Code_RaiseErrorText(leftStatus != JS_DONE || RValue_GetKind(&ln) == RVK_UNSET
                                        ? "Could not convert left-hand-side of add operator to a number"
                                        : "Could not convert right-hand-side of add operator to a number");
                // Needed for the unset case, where the status may still be done and an undefined
                // result would otherwise be placed as the sum.
                status = JS_FAILED;
            } else if (status == JS_DONE) {
                result = VM_Number(JS_NumberOf(&ln) + JS_NumberOf(&rn));
            }
        }
    }
    // Reached on success and on failure alike, so the primitives are released once on each path
    // that created them.
    RValue_FreeAndSetUndefined(&l);
    RValue_FreeAndSetUndefined(&r);
    if (status != JS_DONE) return VM_FailedScriptForm(sp, values.end);
    return VM_PlaceValue(values.end, result);
}

} // namespace

// Bits 8 to 11 choose the form: 1 joins or adds as ECMAScript does, 2 converts both sides to
// numbers and never joins, and the remaining modes use the typed operands. A typed failure returns
// sp as it came in.
VM_HANDLER(DoAdd) {
    (void)operand;
    const uint32_t mode = (word >> 8) & 0xF;
    double left, right;
    uint8_t* end;
    // Shortcut for two numbers. If it does not apply, sp has not been changed here, so the general
    // path reads the same operands from the start.
    if (mode == 0 && VM_ReadNumberPair(word, sp, &left, &right, &end))
        return VM_PlaceDouble(word, end, left + right);
    if (mode == 1) return AddMode1(word, sp);
    if (mode == 2) {
        NumberPair n;
        uint8_t* end = nullptr;
        if (!ReadNumbers(word, sp, "could not find variable before '+'", "could not find variable after '+'",
                         "Could not convert left-hand-side of add operator to a number # 2",
                         "Could not convert right-hand-side of add operator to a number # 2", &n, &end))
            return VM_FailedScriptForm(sp, end);
        return VM_PlaceValue(end, VM_Number(n.left + n.right));
    }
    VMBinary b;
    if (!VM_ReadBinary(context, word, sp, kAdd, &b)) return sp;
    // Just the pairs listed below have a meaning. A string on the left with a number on the right,
    // 0x60 for example, falls to the default and is reported.
    const int pair = b.Pair();
    if (IsDoublePair(pair)) return VM_PlaceDouble(word, b.end, AsDouble(b.left) + AsDouble(b.right));
    switch (pair) {
    case 0x06: {
        // The text is read as a real but reduced to an int32 before the addition, so a fraction in
        // the text does not reach the sum, while the left side keeps its own: 1.5 and "2" give
        // 3.5.
        const double parsed = VM_ParseConsuming(b.right, TextAsReal);
        return VM_PlaceDouble(word, b.end, b.left.d + Double_ToInt32(parsed));
    }
    case 0x22:
        // The sum of two int32 values cannot overflow 64 bits, so only the final cut to 32 bits
        // can wrap.
        return VM_PlaceInt32(word, b.end, Wrap32(b.left.l + b.right.l));
    case 0x23:
    case 0x32:
    case 0x33:
        return VM_PlaceInt64(word, b.end, Math_WrapAdd64(b.left.l, b.right.l));
    case 0x26: {
        const int64_t parsed = VM_ParseConsuming(b.right, TextAsInt64);
        // The parsed number is wrapped before the addition as well as after it, which keeps the
        // 64-bit sum from overflowing. 5 and "4294967297" give 6, because the text wraps to 1.
        return VM_PlaceInt32(word, b.end, Wrap32(b.left.l + Wrap32(parsed)));
    }
    case 0x36: {
        const int64_t parsed = VM_ParseConsuming(b.right, TextAsInt64);
        // Here the parsed number keeps all 64 bits, and the addition itself has to wrap.
        return VM_PlaceInt64(word, b.end, Math_WrapAdd64(b.left.l, parsed));
    }
    case 0x66: {
        // Both pointers reach into the operands' records, so the operands must stay unreleased
        // until the text has been joined.
        const char* x = TextOf(b.left.s);
        const char* y = TextOf(b.right.s);
        const size_t lx = std::strlen(x), ly = std::strlen(y);
        char* joined = static_cast<char*>(MemoryManager_Alloc(lx + ly + 1, __FILE__, __LINE__, false));
        RefCountedString* made = nullptr;
        if (joined != nullptr) {
            std::memcpy(joined, x, lx);
            std::memcpy(joined + lx, y, ly + 1);
            made = VM_NewString(joined);
            MemoryManager_Free(joined);
        }
        // Released before the null check so that the failing path does not leak them.
        VM_ReleaseOperand(b.left);
        VM_ReleaseOperand(b.right);
        if (made == nullptr) {
            VM_Error(context, "DoAdd :: Execution Error");
            return sp;
        }
        return VM_PlaceString(word, b.end, made);
    }
    default:
        return VM_NoOperation(context, sp, kAdd, b);
    }
}

// Mode 1 converts both sides to numbers; the other modes work on typed operands. No string pair
// has a branch here, unlike in DoAdd, so a string cannot be subtracted in the typed form.
VM_HANDLER(DoSub) {
    (void)operand;
    const uint32_t mode = (word >> 8) & 0xF;
    double left, right;
    uint8_t* end;
    if (mode == 0 && VM_ReadNumberPair(word, sp, &left, &right, &end))
        return VM_PlaceDouble(word, end, left - right);
    if (mode == 1) {
        NumberPair n;
        uint8_t* end = nullptr;
        if (!ReadNumbers(word, sp, "could not find variable before '-'", "could not find variable after '-'",
                         "Could not convert left-hand-side of subtraction operator to a number",
                         "Could not convert right-hand-side of subtraction operator to a number", &n, &end))
            return VM_FailedScriptForm(sp, end);
        return VM_PlaceValue(end, VM_Number(n.left - n.right));
    }
    VMBinary b;
    if (!VM_ReadNumericBinary(context, word, sp, kSub, &b)) return sp;
    const int pair = b.Pair();
    if (IsDoublePair(pair)) return VM_PlaceDouble(word, b.end, AsDouble(b.left) - AsDouble(b.right));
    // Computed in 64 bits and then cut: -2147483648 - 1 gives -2147483649, which wraps to
    // 2147483647.
    if (pair == 0x22) return VM_PlaceInt32(word, b.end, Wrap32(b.left.l - b.right.l));
    if (IsInt64Pair(pair)) return VM_PlaceInt64(word, b.end, Math_WrapSub64(b.left.l, b.right.l));
    return VM_NoOperation(context, sp, kSub, b);
}

// Besides multiplying numbers, the typed form repeats a string when the left side is a double or
// an int32 and the right side is the string: 3 and "ab" give "ababab". The reverse order and an
// int64 count have no case and are reported.
VM_HANDLER(DoMul) {
    (void)operand;
    const uint32_t mode = (word >> 8) & 0xF;
    double left, right;
    uint8_t* end;
    if (mode == 0 && VM_ReadNumberPair(word, sp, &left, &right, &end))
        return VM_PlaceDouble(word, end, left * right);
    if (mode == 1) {
        NumberPair n;
        uint8_t* end = nullptr;
        if (!ReadNumbers(word, sp, "could not find lhs variable on multiply", nullptr,
                         "Could not convert left-hand-side of '*' operator to a number",
                         "Could not convert right-hand-side of '*' operator to a number", &n, &end))
            return VM_FailedScriptForm(sp, end);
        return VM_PlaceValue(end, VM_Number(n.left * n.right));
    }
    VMBinary b;
    if (!VM_ReadBinary(context, word, sp, kMul, &b)) return sp;
    const int pair = b.Pair();
    if (IsDoublePair(pair)) return VM_PlaceDouble(word, b.end, AsDouble(b.left) * AsDouble(b.right));
    // The product of two int32 values always fits in 64 bits, so the wrapping happens in Wrap32:
    // 65536 * 65536 is 4294967296, whose low 32 bits are 0.
    if (pair == 0x22) return VM_PlaceInt32(word, b.end, Wrap32(Math_WrapMul64(b.left.l, b.right.l)));
    if (IsInt64Pair(pair)) return VM_PlaceInt64(word, b.end, Math_WrapMul64(b.left.l, b.right.l));
    if (pair == 0x06 || pair == 0x26) {
        // A double count is reduced to an int32 first; an int32 count is used as it is.
        const int64_t count = pair == 0x06 ? Double_ToInt32(b.left.d) : b.left.l;
        RefCountedString* made = Repeat(b.right.s, count);
        // Repeat reads the text through this record, so the release has to follow it. It stands
        // before the null check to cover both outcomes.
        VM_ReleaseOperand(b.right);
        // Null also stands for a block that could not be allocated, and both cases are reported
        // with the same text.
        if (made == nullptr) {
            VM_Error(context, "DoMul :: Execution Error - string of %lld repeats too long",
                     static_cast<long long>(count));
            return sp;
        }
        return VM_PlaceString(word, b.end, made);
    }
    return VM_NoOperation(context, sp, kMul, b);
}

VM_HANDLER(DoDiv) {
    (void)operand;
    if (((word >> 8) & 0xF) == 1) {
        NumberPair n;
        uint8_t* end = nullptr;
        if (!ReadNumbers(word, sp, "could not find lhs variable on div", nullptr,
                         "Could not convert left-hand-side of '/' operator to a number",
                         "Could not convert right-hand-side of '/' operator to a number", &n, &end))
            return VM_FailedScriptForm(sp, end);
        // There is no zero check in this form: IEEE division gives an infinity for 1 / 0 and NaN
        // for 0 / 0.
        return VM_PlaceValue(end, VM_Number(n.left / n.right));
    }
    VMBinary b;
    // The string step runs only once the operands have been read, and either failure leaves with
    // sp unchanged.
    if (!VM_ReadBinary(context, word, sp, kDiv, &b) ||
        !VM_ParseBinary(context, &b, "DoDiv :1: Execution Engine - Cannot operate on string type",
                        kDiv.string))
        return sp;
    const int pair = b.Pair();
    // Pairs with a double divide without a zero check, even if the divisor is an integer zero, as
    // it has been converted to a double by then.
    if (IsDoublePair(pair)) return VM_PlaceDouble(word, b.end, AsDouble(b.left) / AsDouble(b.right));
    if (pair == 0x22 || IsInt64Pair(pair)) {
        // Integer division by zero is undefined in C++, so it has to be stopped before either
        // division below.
        if (b.right.l == 0) {
            VM_Error(context, "DoDiv :: Divide by zero");
            return sp;
        }
        // Zero is not the only problem: -2147483648 / -1 is 2147483648, which does not fit in an
        // int32. This is why the quotient goes through the Math_Wrap functions and not through a
        // plain '/'.
        if (pair == 0x22)
            return VM_PlaceInt32(
                word, b.end, Math_WrapDiv32(static_cast<int32_t>(b.left.l), static_cast<int32_t>(b.right.l)));
        return VM_PlaceInt64(word, b.end, Math_WrapDiv64(b.left.l, b.right.l));
    }
    return VM_NoOperation(context, sp, kDiv, b);
}

// Places the whole quotient and not the remainder, which is DoMod's work: 7 and 2 give 3. Double
// operands are turned into integers before dividing, and there is no ECMAScript form.
VM_HANDLER(DoRem) {
    (void)operand;
    VMBinary b;
    if (!VM_ReadBinary(context, word, sp, kRem, &b) ||
        !VM_ParseBinary(context, &b, "DoRem :1: Execution Engine - Cannot operate on string type",
                        kRem.string))
        return sp;
    const int pair = b.Pair();
    // Tells which member holds the divisor: d for these three pairs, l for the others.
    const bool doubleRight = pair == 0x00 || pair == 0x20 || pair == 0x30;
    // A double divisor is tested after its conversion to an integer, so 0.25 is refused as zero
    // although it is not zero itself.
    const bool zero = doubleRight ? Double_ToInt32(std::fabs(b.right.d)) == 0 : b.right.l == 0;
    const bool known = doubleRight || pair == 0x02 || pair == 0x03 || pair == 0x22 || IsInt64Pair(pair);
    // Unsupported pairs leave before the zero test is used, so they get the type error and not a
    // division error.
    if (!known) return VM_NoOperation(context, sp, kRem, b);
    if (zero) {
        VM_Error(context, "DoRem :: Divide by zero");
        return sp;
    }
    switch (pair) {
    // Both doubles are divided as int64 values, and the quotient goes back to a double.
    case 0x00:
        return VM_PlaceDouble(
            word, b.end,
            static_cast<double>(Math_WrapDiv64(Double_ToInt64(b.left.d), Double_ToInt64(b.right.d))));
    // With an int32 on the left the division is done in 32 bits, yet the result is still placed as
    // a double.
    case 0x20:
        return VM_PlaceDouble(
            word, b.end,
            static_cast<double>(Math_WrapDiv32(static_cast<int32_t>(b.left.l), Double_ToInt32(b.right.d))));
    case 0x30:
        return VM_PlaceDouble(word, b.end,
                              static_cast<double>(Math_WrapDiv64(b.left.l, Double_ToInt64(b.right.d))));
    case 0x02:
        return VM_PlaceDouble(word, b.end,
                              static_cast<double>(Math_WrapDiv64(Double_ToInt64(b.left.d), b.right.l)));
    // Unlike 0x02, which places a double, a double divided by an int64 gives an int64 result.
    case 0x03:
        return VM_PlaceInt64(word, b.end, Math_WrapDiv64(Double_ToInt64(b.left.d), b.right.l));
    case 0x22:
        return VM_PlaceInt32(word, b.end,
                             Math_WrapDiv32(static_cast<int32_t>(b.left.l), static_cast<int32_t>(b.right.l)));
    default:
        // Only the three int64 pairs arrive here, because the check for known pairs has already
        // turned away the rest.
        return VM_PlaceInt64(word, b.end, Math_WrapDiv64(b.left.l, b.right.l));
    }
}

// The remainder takes the sign of the dividend, so -7 and 3 give -1. A divisor too small for the
// shortcut is not reported there: the general path reads the operands again from sp and raises the
// error.
VM_HANDLER(DoMod) {
    (void)operand;
    const uint32_t mode = (word >> 8) & 0xF;
    double left, right;
    uint8_t* end;
    // Two numbers, the divisor one that the general path accepts (a double of at least 1e-10 in size,
    // a non-zero int32): the same fmod, without reading them twice.
    if (mode == 0 && VM_ReadNumberPair(word, sp, &left, &right, &end) && std::fabs(right) >= 1e-10)
        return VM_PlaceDouble(word, end, Modulo(left, right));
    if (mode == 1) {
        NumberPair n;
        uint8_t* end = nullptr;
        if (!ReadNumbers(word, sp, "could not find lhs variable on mod", nullptr,
                         "Could not convert left-hand-side of '%' operator to a number",
                         "Could not convert right-hand-side of '%' operator to a number", &n, &end))
            return VM_FailedScriptForm(sp, end);
        double result;
        // The ECMAScript cases are settled before fmod: a NaN on either side, an infinite dividend
        // or a zero divisor gives NaN. An infinite divisor or a zero dividend returns the dividend
        // itself, which also keeps the sign of a negative zero.
        if (std::isnan(n.left) || std::isnan(n.right) || std::isinf(n.left) || n.right == 0)
            result = VM_QuietNaN();
        else if (std::isinf(n.right) || n.left == 0)
            result = n.left;
        else
            result = std::fmod(n.left, n.right);
        return VM_PlaceValue(end, VM_Number(result));
    }
    VMBinary b;
    if (!VM_ReadNumericBinary(context, word, sp, kMod, &b)) return sp;
    const int pair = b.Pair();
    if (pair == 0x00 || pair == 0x20 || pair == 0x30) {
        // Any double divisor smaller than 1e-10 in size counts as zero, so 1e-11 is refused. The
        // shortcut above uses the same limit, and the two must stay equal or the answer would
        // depend on the path taken.
        if (std::fabs(b.right.d) < 1e-10) {
            VM_Error(context, "DoMod :: Divide by zero");
            return sp;
        }
        return VM_PlaceDouble(word, b.end, std::fmod(AsDouble(b.left), b.right.d));
    }
    if (pair == 0x02 || pair == 0x03 || pair == 0x22 || IsInt64Pair(pair)) {
        // Integer divisors are compared with zero exactly, before the conversion to double or the
        // integer remainder below.
        if (b.right.l == 0) {
            VM_Error(context, "DoMod :: Divide by zero");
            return sp;
        }
        if (pair == 0x02 || pair == 0x03)
            return VM_PlaceDouble(word, b.end, std::fmod(b.left.d, static_cast<double>(b.right.l)));
        // -2147483648 % -1 is undefined in C++ although the remainder is mathematically 0, so the
        // integer pairs use the Math_Wrap functions.
        if (pair == 0x22)
            return VM_PlaceInt32(
                word, b.end, Math_WrapRem32(static_cast<int32_t>(b.left.l), static_cast<int32_t>(b.right.l)));
        return VM_PlaceInt64(word, b.end, Math_WrapRem64(b.left.l, b.right.l));
    }
    return VM_NoOperation(context, sp, kMod, b);
}

// Joins a constant push with the operator after it. With 10 on top and a constant of 3, the mod
// version leaves Modulo(10, 3) = 1 in place of the 10 and skips the separate mod.
template <uint8_t kOperation> VM_HANDLER(DoPushIntOperation) {
    (void)operand;
    // A number on top takes the constant in place, as the .i.v operation that follows would combine
    // them, and that operation (which has no operand) is passed over; anything else is pushed for the
    // operation to take in its own turn. A zero divisor of mod is left to mod, which refuses it.
    const int32_t constant = VM_Immediate(word);
    // The zero test is also what keeps Modulo's rule that its divisor is not zero.
    if (VM_LoadKind(sp) == RVK_NUMBER && (kOperation != VMOP_MOD || constant != 0)) {
        const double left = VM_Load<double>(sp);
        const double right = constant;
        double result;
        if constexpr (kOperation == VMOP_ADD)
            result = left + right;
        else if constexpr (kOperation == VMOP_SUB)
            result = left - right;
        else if constexpr (kOperation == VMOP_MUL)
            result = left * right;
        else
            result = Modulo(left, right);
        // Only this path may skip: without it the operator would run again on the finished result,
        // and on the push path below it still has to run.
        VM_SkipNext(context);
        // The end lies just past the one value consumed, so the result takes over its slot, much
        // as values.end does for two operands.
        return VM_PlaceValue(sp + sizeof(RValue), VM_Number(result));
    }
    return VM_Push(sp, constant);
}

// The template body exists only in this source file, so other files can link to just the
// operations instantiated here. A new operation needs its own line as well as its own branch
// above, since the last else treats whatever is left as mod.
template uint8_t* DoPushIntOperation<VMOP_ADD>(uint32_t, uint8_t*, const uint8_t*, VMExecContext*);
template uint8_t* DoPushIntOperation<VMOP_SUB>(uint32_t, uint8_t*, const uint8_t*, VMExecContext*);
template uint8_t* DoPushIntOperation<VMOP_MUL>(uint32_t, uint8_t*, const uint8_t*, VMExecContext*);
template uint8_t* DoPushIntOperation<VMOP_MOD>(uint32_t, uint8_t*, const uint8_t*, VMExecContext*);
