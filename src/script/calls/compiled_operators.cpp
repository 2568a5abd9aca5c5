// The compound assignments of compiled code. Number and bool lefts come first in every operator:
// they are most of the game's arithmetic.
#include "script/calls/compiled_operators.h"

#include "base/memory/memory_manager.h"
#include "base/numbers/math_util.h"
#include "runtime/values/code_error.h"
#include "runtime/values/compiled_code.h"
#include "script/calls/value_text_buffer.h"

#include <cstring>

namespace {

// While errors are muted a failed conversion returns a fallback; the watch tells the operators, which
// then leave left as it was. The seen flag keeps what it held before.
class ErrorWatch {
  public:
    // Clearing the flag lets Failed() report just the errors raised after this point; one noted
    // earlier would make a good conversion look failed.
    ErrorWatch() : m_before(g_CodeErrorSeen) { g_CodeErrorSeen = false; }
    // Runs also when a conversion throws. A flag that was true before a successful conversion is
    // true again afterwards.
    ~ErrorWatch() { g_CodeErrorSeen = g_CodeErrorSeen || m_before; }
    bool Failed() const { return g_CodeErrorSeen; }

  private:
    bool m_before;
};

// Right as a number: the double of a number, else the conversion (which raises for other kinds).
bool ToReal(const RValue* value, double* out) {
    // Reading the payload cannot raise, so this path needs no watch.
    if (RValue_GetKind(value) == RVK_NUMBER) {
        *out = value->val;
        return true;
    }
    ErrorWatch watch;
    *out = RValue_ToReal(value);
    // Failed() is read before the destructor puts the earlier flag back, so an old error does not
    // count. On false, *out holds a fallback that callers must not use.
    return !watch.Failed();
}
bool ToInt32(const RValue* value, int32_t* out) {
    ErrorWatch watch;
    *out = RValue_ToInt32(value);
    return !watch.Failed();
}
bool ToInt64(const RValue* value, int64_t* out) {
    ErrorWatch watch;
    *out = RValue_ToInt64(value);
    return !watch.Failed();
}

// Replaces left's kind word, keeping its flags.
void SetReal(RValue* left, double x) {
    left->val = x;
    left->kind = RVK_NUMBER;
}
void SetInt64(RValue* left, int64_t x) {
    left->v64 = x;
    left->kind = RVK_INT64;
}

void RaiseStringAdd() {
    Code_RaiseErrorText("unable to add a number to string");
}

// A string left of -= and /= becomes the number of its text combined with right.
template <typename Op> void StringToReal(RValue* left, const RValue* right, Op op) {
    double number = 0.0;
    double rhs = 0.0;
    // Both conversions finish before the text is released, so a failure in either leaves the
    // string in place, and right may be left itself. A left of "10" with right 4 gives the number
    // 6 for -= and 2.5 for /=.
    if (!ToReal(left, &number) || !ToReal(right, &rhs)) return;
    RValue_Free(left);
    SetReal(left, op(number, rhs));
}

// An integer divisor of zero raises "divide by zero"; false then, and nothing is divided.
bool DivisorIsUsable(int64_t divisor) {
    // With errors muted the raise below returns, so callers must test the answer before dividing.
    if (divisor != 0) return true;
    Code_RaiseErrorText("divide by zero");
    return false;
}

} // namespace

RValue* RValue_Assign(RValue* dst, const RValue* src) {
    if (dst == src) return dst;
    // Taken by value because releasing dst may destroy src, for example when src is an element of
    // the array that dst holds. After the release only the copy is read.
    RValue copy = *src;
    // Counting the new contents first keeps an array or string that only dst holds alive while dst
    // is released.
    if (RValue_NeedsRelease(copy.kind)) RValue_CopyRefPayloadInline(&copy, src);
    if (RValue_NeedsRelease(dst->kind)) RValue_Free(dst);
    *dst = copy;
    return dst;
}

void VM_RaiseOperatorTypeError(const char* op, const RValue* left, const RValue* right) {
    // Each value has its own buffer, and both must live until the message has been formatted.
    ValueTextBuffer leftText;
    ValueTextBuffer rightText;
    leftText.AppendValue(left);
    rightText.AppendValue(right);
    Code_RaiseError("invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)", op, leftText.Text(),
                    static_cast<int>(RValue_GetKind(left)), rightText.Text(),
                    static_cast<int>(RValue_GetKind(right)));
}

RValue* RValue_AddAssign(RValue* left, const RValue* right) {
    const uint32_t rightKind = RValue_GetKind(right);
    double x = 0.0;
    int32_t n32 = 0;
    int64_t n64 = 0;
    switch (RValue_GetKind(left)) {
    case RVK_NUMBER:
    case RVK_BOOL:
        // The kind word is not touched: a bool holding 1 plus 2 holds 3 and is still a bool.
        if (ToReal(right, &x)) left->val += x;
        break;
    case RVK_STRING: {
        if (rightKind != RVK_STRING) {
            RaiseStringAdd();
            break;
        }
        // The joined string is made whole before left lets go of its text: a refusal (reported by the
        // memory manager) leaves left as it was, so the answer needs no further step.
        char* joined = VM_ConcatText(RValue_StringOrEmpty(left), RValue_StringOrEmpty(right));
        if (joined != nullptr) (void)RValue_ReplaceWithStringTaking(left, joined, std::strlen(joined));
        break;
    }
    // The right kind decides the result: 5 + 2.5 is the number 7.5, 5 plus an int64 7 is the int64
    // 12, and 5 plus a bool true stays the int32 6. Between two int32 values INT32_MAX + 1 wraps
    // to INT32_MIN.
    case RVK_INT32:
        if (rightKind == RVK_NUMBER)
            SetReal(left, left->v32 + right->val);
        else if (rightKind == RVK_INT64)
            SetInt64(left, Math_WrapAdd64(left->v32, right->v64));
        else if (ToInt32(right, &n32))
            left->v32 = Math_WrapAdd32(left->v32, n32);
        break;
    case RVK_INT64:
        // The int64 is converted to a double first, so magnitudes above 2^53 may be rounded.
        if (rightKind == RVK_NUMBER)
            SetReal(left, static_cast<double>(left->v64) + right->val);
        else if (ToInt64(right, &n64))
            left->v64 = Math_WrapAdd64(left->v64, n64);
        break;
    default:
        VM_RaiseOperatorTypeError("+=", left, right);
        break;
    }
    return left;
}

namespace {

// The "+=" type error of a value and a number.
void RaiseAddNumberError(const RValue* left, double x) {
    // The literal is wrapped in a value so that the shared message can print its text and kind.
    RValue right{};
    right.val = x;
    right.kind = RVK_NUMBER;
    VM_RaiseOperatorTypeError("+=", left, &right);
}

} // namespace

RValue* RValue_AddAssignReal(RValue* left, double x) {
    switch (RValue_GetKind(left)) {
    case RVK_NUMBER:
    case RVK_BOOL:
        left->val += x;
        break;
    case RVK_STRING:
        RaiseStringAdd();
        break;
    case RVK_INT32:
        // The kind changes even when x is whole: int32 5 plus 1.0 becomes the number 6.
        SetReal(left, left->v32 + x);
        break;
    case RVK_INT64:
        SetReal(left, static_cast<double>(left->v64) + x);
        break;
    default:
        RaiseAddNumberError(left, x);
        break;
    }
    return left;
}

RValue* RValue_AddAssignInt(RValue* left, int32_t n) {
    switch (RValue_GetKind(left)) {
    case RVK_NUMBER:
    case RVK_BOOL:
        // An int32 converts to a double exactly, so n loses nothing here.
        left->val += n;
        break;
    case RVK_STRING:
        RaiseStringAdd();
        break;
    case RVK_INT32:
        left->v32 = Math_WrapAdd32(left->v32, n);
        break;
    case RVK_INT64:
        left->v64 = Math_WrapAdd64(left->v64, n);
        break;
    default:
        // n is passed on as a double, so the message shows the right side as a number, not as an
        // int32.
        RaiseAddNumberError(left, n);
        break;
    }
    return left;
}

RValue* RValue_SubAssign(RValue* left, const RValue* right) {
    const uint32_t rightKind = RValue_GetKind(right);
    double x = 0.0;
    int32_t n32 = 0;
    int64_t n64 = 0;
    switch (RValue_GetKind(left)) {
    case RVK_NUMBER:
    case RVK_BOOL:
        if (ToReal(right, &x)) left->val -= x;
        break;
    case RVK_STRING:
        StringToReal(left, right, [](double a, double b) { return a - b; });
        break;
    case RVK_INT32:
        // An int64 on the right widens the result: int32 5 minus int64 7 leaves the int64 -2,
        // while a number on the right gives a number.
        if (rightKind == RVK_NUMBER)
            SetReal(left, left->v32 - right->val);
        else if (rightKind == RVK_INT64)
            SetInt64(left, Math_WrapSub64(left->v32, right->v64));
        else if (ToInt32(right, &n32))
            left->v32 = Math_WrapSub32(left->v32, n32);
        break;
    case RVK_INT64:
        if (rightKind == RVK_NUMBER)
            SetReal(left, static_cast<double>(left->v64) - right->val);
        else if (ToInt64(right, &n64))
            left->v64 = Math_WrapSub64(left->v64, n64);
        break;
    default:
        VM_RaiseOperatorTypeError("-=", left, right);
        break;
    }
    return left;
}

RValue* RValue_MulAssign(RValue* left, const RValue* right) {
    const uint32_t leftKind = RValue_GetKind(left);
    const uint32_t rightKind = RValue_GetKind(right);
    double x = 0.0;
    // This must come before the switch, whose cases would try to convert the text to a number.
    // Other left kinds with a string on the right go on to the type error.
    if (rightKind == RVK_STRING &&
        (leftKind == RVK_NUMBER || leftKind == RVK_BOOL || leftKind == RVK_INT32 || leftKind == RVK_INT64)) {
        RValue_RepeatString(left, right);
        return left;
    }
    switch (leftKind) {
    case RVK_NUMBER:
    case RVK_BOOL:
        if (ToReal(right, &x)) left->val *= x;
        break;
    case RVK_INT32:
        // Unlike +=, an int32 times a bool goes through ToReal and becomes a number: 3 times true
        // is 3.0. Only int32 and int64 on the right keep the product an integer.
        if (rightKind == RVK_INT32)
            left->v32 = Math_WrapMul32(left->v32, right->v32);
        else if (rightKind == RVK_INT64)
            SetInt64(left, Math_WrapMul64(left->v32, right->v64));
        else if (ToReal(right, &x))
            SetReal(left, left->v32 * x);
        break;
    case RVK_INT64:
        if (rightKind == RVK_INT32)
            left->v64 = Math_WrapMul64(left->v64, right->v32);
        else if (rightKind == RVK_INT64)
            left->v64 = Math_WrapMul64(left->v64, right->v64);
        else if (ToReal(right, &x))
            SetReal(left, static_cast<double>(left->v64) * x);
        break;
    default:
        VM_RaiseOperatorTypeError("*=", left, right);
        break;
    }
    return left;
}

RValue* RValue_DivAssign(RValue* left, const RValue* right) {
    const uint32_t rightKind = RValue_GetKind(right);
    const bool integerRight = rightKind == RVK_INT32 || rightKind == RVK_INT64;
    // The 0 for other kinds is a placeholder; divisor is used only where integerRight holds.
    const int64_t divisor = rightKind == RVK_INT32 ? right->v32 : (rightKind == RVK_INT64 ? right->v64 : 0);
    double x = 0.0;
    switch (RValue_GetKind(left)) {
    case RVK_NUMBER:
    case RVK_BOOL:
        // The pointer is refused before ToReal gets to convert it. An integer zero on the right is
        // converted like any other number here, so it gives an IEEE result, not "divide by zero".
        if (rightKind == RVK_PTR)
            VM_RaiseOperatorTypeError("/=", left, right);
        else if (ToReal(right, &x))
            left->val /= x;
        break;
    case RVK_STRING:
        StringToReal(left, right, [](double a, double b) { return a / b; });
        break;
    case RVK_INT32:
        // Int32 7 divided by the number 2 becomes 3.5, and a zero of a non-integer kind follows
        // IEEE rules.
        if (!integerRight) {
            if (ToReal(right, &x)) SetReal(left, left->v32 / x);
        } else if (DivisorIsUsable(divisor)) {
            // Int32 7 by int32 2 stays the int32 3. With an int64 divisor the division is done in
            // 64 bits, so INT32_MIN by an int64 -1 gives 2147483648 without wrapping.
            if (rightKind == RVK_INT32)
                left->v32 = Math_WrapDiv32(left->v32, right->v32);
            else
                SetInt64(left, Math_WrapDiv64(left->v32, divisor));
        }
        break;
    case RVK_INT64:
        if (rightKind == RVK_PTR)
            VM_RaiseOperatorTypeError("/=", left, right);
        else if (!integerRight) {
            // A divisor that is no integer turns the int64 into a number, with the same possible
            // rounding above 2^53 as in +=.
            if (ToReal(right, &x)) SetReal(left, static_cast<double>(left->v64) / x);
        } else if (DivisorIsUsable(divisor))
            left->v64 = Math_WrapDiv64(left->v64, divisor);
        break;
    default:
        VM_RaiseOperatorTypeError("/=", left, right);
        break;
    }
    return left;
}
