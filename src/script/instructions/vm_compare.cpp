// The comparisons of `set`: typed comparisons with the runtime epsilon (kinds 1 to 6), the
// script-object layer's relational comparisons (7 to 10), `in` (11), loose (12, 13) and strict
// (14, 15) equality.
#include <cmath>
#include <cstring>

#include "runtime/conversions/value_compare.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/semantics/js_compare.h"
#include "runtime/semantics/js_convert.h"
#include "runtime/semantics/js_number.h"
#include "runtime/semantics/script_property.h"
#include "runtime/values/code_error.h"
#include "runtime/values/qx_object.h"
#include "script/code/byte_code.h"
#include "script/vm/js_exception.h"
#include "script/vm/vm_exec.h"
#include "script/vm/vm_handlers.h"
#include "script/vm/vm_operand.h"
#include "script/vm/vm_stack.h"

namespace {

// Pops two stack operands, compares them and pushes an int32 of 1 or 0. DoSet first tries a short
// path for ordinary kinds on a pair of plain numbers; otherwise it locates both items and hands
// them to CompareItems. There the ordinary kinds go through Classify into Compared records that
// TypedCompare reduces to a signed difference, while the later kinds are read as values for
// ObjectCompare. The operands stay owned by the stack during the comparison and are released
// afterwards, before the result overwrites their space. A stop flag means that no result is
// pushed.
enum class Class { Double, Int32, Int64, Bool, String, Reference, Undefined };

// One operand reduced to its class and the matching field: number for Double, integer for the
// integer classes, text or address for the rest. Text and address are borrowed from the stack
// item, so a record must not be used once DoSet has released the operands.
struct Compared {
    Class kind;
    double number = 0;
    int64_t integer = 0;
    const char* text = nullptr;
    const void* address = nullptr;
    bool array = false;
};

// Classes an operand; false for a value of a kind that no comparison takes.
bool Classify(uint8_t type, const uint8_t* at, Compared* out) {
    VMOperand item;
    if (VM_ReadTypedItem(type, at, &item)) {
        switch (item.type) {
        case 0:
        case 1:
            *out = {Class::Double, item.d};
            return true;
        case 6:
            out->kind = Class::String;
            // A null string or null text is read as empty text, so strcmp and the text conversions
            // get a real pointer.
            out->text = item.s != nullptr && item.s->text != nullptr ? item.s->text : "";
            return true;
        default:
            out->kind = item.type == 2 ? Class::Int32 : (item.type == 3 ? Class::Int64 : Class::Bool);
            // Type 4 is squeezed to 0 or 1, so a stored 7 compares equal to a stored 1; the other
            // integer types keep their value.
            out->integer = item.type == 4 ? (item.l != 0 ? 1 : 0) : item.l;
            return true;
        }
    }
    if (type != VMT_VARIABLE) return false;
    const RValue value = VM_LoadValue(at);
    switch (RValue_GetKind(&value)) {
    case RVK_NUMBER:
    // A boolean held in a variable becomes a Double here, not a Bool, so it misses the truncation
    // that Difference applies to typed booleans.
    case RVK_BOOL:
        *out = {Class::Double, value.val};
        return true;
    case RVK_STRING:
        out->kind = Class::String;
        out->text = value.str != nullptr && value.str->text != nullptr ? value.str->text : "";
        return true;
    case RVK_ARRAY:
        out->kind = Class::Reference;
        out->address = value.ptr;
        // The array mark lets TypedCompare refuse ordering on arrays, while other references may
        // still be ordered by address.
        out->array = true;
        return true;
    case RVK_PTR:
    case RVK_OBJECT:
        out->kind = Class::Reference;
        out->address = value.ptr;
        return true;
    case RVK_UNDEFINED:
        out->kind = Class::Undefined;
        return true;
    case RVK_INT32:
    case RVK_REF:
        out->kind = Class::Int32;
        out->integer = value.v32;
        return true;
    case RVK_INT64:
        out->kind = Class::Int64;
        out->integer = value.v64;
        return true;
    // A kind not listed above makes CompareItems raise its malformed variable error instead of
    // comparing.
    default:
        return false;
    }
}

bool IsNumeric(Class kind) {
    return kind == Class::Double || kind == Class::Int32 || kind == Class::Int64 || kind == Class::Bool;
}
bool IsInteger(Class kind) {
    return kind == Class::Int32 || kind == Class::Int64 || kind == Class::Bool;
}

double AsDouble(const Compared& operand) {
    return operand.kind == Class::Double ? operand.number : static_cast<double>(operand.integer);
}

// The difference of two numeric operands.
double Difference(const Compared& left, const Compared& right, double e) {
    // Integers are subtracted before going to double, so 2^53 + 1 against 2^53 gives 1; converting
    // each first would round that to 0. The unsigned subtraction wraps where a signed one would be
    // undefined.
    if (IsInteger(left.kind) && IsInteger(right.kind))
        return static_cast<double>(
            static_cast<int64_t>(static_cast<uint64_t>(left.integer) - static_cast<uint64_t>(right.integer)));
    if (left.kind == Class::Double && right.kind == Class::Double)
        return VM_DoubleDifference(left.number, right.number, e);
    const double d = AsDouble(left) - AsDouble(right);
    // With a typed boolean against a double the fraction is dropped: true against 1.5 gives 1 -
    // 1.5 = -0.5, which truncates to zero.
    return left.kind == Class::Bool || right.kind == Class::Bool ? std::trunc(d) : d;
}

// Converts the string operand for its numeric partner; false when the text does not convert.
bool ConvertText(const Compared& text, Class partner, bool report, Compared* out) {
    bool failed = false;
    if (partner == Class::Double) {
        *out = {Class::Double, String_ToReal(text.text, report, &failed)};
    } else if (partner == Class::Bool) {
        out->kind = Class::Bool;
        out->integer = String_ToBool(text.text, report, &failed) ? 1 : 0;
    } else {
        // Int32 partners land here too: the text becomes an Int64, and Difference accepts the
        // mixed widths. Only kind and integer are written, so the text pointer is still intact
        // when it is read, even if out is the same record.
        out->kind = Class::Int64;
        out->integer = String_ToInt64(text.text, report, &failed);
    }
    return !failed;
}

// Takes both records by value because a string operand is replaced in place by its converted
// number. The tests run from numeric pairs to mixed ones, and a pair that matches none of them is
// simply unequal.
bool TypedCompare(VMExecContext* context, uint8_t kind, Compared left, Compared right) {
    const double e = g_RuntimeEpsilon;
    if ((left.array || right.array) && kind != VMCMP_EQ && kind != VMCMP_NE) {
        VM_Error(context, "illegal array use");
        return false;
    }
    if (IsNumeric(left.kind) && IsNumeric(right.kind))
        return VM_DecideComparison(kind, Difference(left, right, e), e);
    // Equality asks for a quiet conversion, since text that is no number is just a different
    // value; the ordering kinds ask for the failure to be reported.
    const bool equality = kind == VMCMP_EQ || kind == VMCMP_NE;
    if (IsNumeric(left.kind) && right.kind == Class::String) {
        // Text that does not convert makes only the not-equal kind true: "abc" against 5 is false
        // for equal and for less alike.
        if (!ConvertText(right, left.kind, !equality, &right)) return kind == VMCMP_NE;
        return VM_DecideComparison(kind, Difference(left, right, e), e);
    }
    if (left.kind == Class::String && IsNumeric(right.kind)) {
        if (!ConvertText(left, right.kind, !equality, &left)) return kind == VMCMP_NE;
        return VM_DecideComparison(kind, Difference(left, right, e), e);
    }
    if (left.kind == Class::String && right.kind == Class::String) {
        const int order = std::strcmp(left.text, right.text); // strcmp compares as unsigned bytes
        // The order is reduced to -1, 0 or 1 and judged with a tolerance of 0.5, so the runtime
        // epsilon plays no part: "a" against "b" gives -1.
        return VM_DecideComparison(kind, order < 0 ? -1.0 : (order > 0 ? 1.0 : 0.0), 0.5);
    }
    if (left.kind == Class::Reference && right.kind == Class::Reference) {
        // References compare by identity, so two separate arrays with the same contents are not
        // equal.
        const double order = left.address < right.address ? -1.0 : (left.address > right.address ? 1.0 : 0.0);
        return VM_DecideComparison(kind, order, 0.5);
    }
    if (left.kind == Class::Undefined && right.kind == Class::Undefined)
        return VM_DecideComparison(kind, 0, 0.5);
    // Operands of unrelated classes, such as undefined against a number, satisfy only the
    // not-equal kind.
    return kind == VMCMP_NE;
}

// Kinds 7 to 15 on the two operands as values; false in *ok when a script exception is pending or
// an error stopped the comparison.
bool ObjectCompare(uint8_t kind, const RValue& left, const RValue& right, bool* ok) {
    *ok = true;
    // Both unset states are taken once up front because each group of kinds tests them before any
    // conversion runs, with its own message.
    const bool leftUnset = RValue_GetKind(&left) == RVK_UNSET;
    const bool rightUnset = RValue_GetKind(&right) == RVK_UNSET;
    const auto missing = [&](const char* text) {
        JS_ThrowReferenceError(text);
        *ok = false;
        return false;
    };
    if (kind >= VMCMP_REL_LT && kind <= VMCMP_REL_GE) {
        if (leftUnset || rightUnset) return missing("could not find lhs variable on assignment");
        RValue answer = VM_Undefined();
        // All four relations come from one "less than" question. Greater and less-or-equal
        // exchange the operands: 5 > 3 asks whether 3 < 5. The last argument of JS_Compare flips
        // together with the exchange.
        const bool swapped = kind == VMCMP_REL_GT || kind == VMCMP_REL_LE;
        const int status =
            swapped ? JS_Compare(&answer, &right, &left, false) : JS_Compare(&answer, &left, &right, true);
        if (status != JS_DONE) {
            *ok = false;
            return false;
        }
        // An undefined answer means that the operands have no order, as with NaN, and then all
        // four relations are false.
        const bool undefined = RValue_GetKind(&answer) == RVK_UNDEFINED;
        const bool less = !undefined && answer.val != 0;
        if (kind == VMCMP_REL_LT || kind == VMCMP_REL_GT) return less;
        // The remaining two kinds negate the question: 3 >= 3 asks whether 3 < 3, gets no, and
        // holds. The undefined test must stay, or NaN >= 1 would hold as well.
        return !undefined && !less;
    }
    if (kind == VMCMP_IN) {
        if (leftUnset) return missing("could not find variable before 'in'");
        if (rightUnset) return missing("could not find variable after 'in'");
        if (RValue_GetKind(&right) != RVK_OBJECT || right.obj == nullptr) {
            Code_RaiseErrorText("right-hand side of in operator must be an object");
            *ok = false;
            return false;
        }
        RValue name = VM_Undefined();
        if (JS_ToString(&name, &left) != JS_DONE || RValue_GetKind(&name) != RVK_STRING) {
            // The name is freed on this path too, because the conversion can succeed and still
            // leave something that is not a string.
            RValue_FreeAndSetUndefined(&name);
            Code_RaiseErrorText("could not convert left-hand side of in operator to a string");
            *ok = false;
            return false;
        }
        const bool has = JS_HasProperty(right.obj, RValue_StringOrEmpty(&name));
        // The property lookup reads text belonging to name, so name is freed only after the answer
        // is known.
        RValue_FreeAndSetUndefined(&name);
        return has;
    }
    if (kind == VMCMP_LOOSE_EQ || kind == VMCMP_LOOSE_NE) {
        if (leftUnset) return missing("could not find variable before comparison");
        if (rightUnset) return missing("could not find variable after comparison");
        RValue answer = VM_Undefined();
        if (JS_Equals(&answer, &left, &right) != JS_DONE) {
            *ok = false;
            return false;
        }
        const bool equal = answer.val != 0;
        return kind == VMCMP_LOOSE_EQ ? equal : !equal;
    }
    // Whatever kind is left is treated as strict; a value other than VMCMP_STRICT_EQ counts as
    // strict inequality.
    const bool strictEqual = kind == VMCMP_STRICT_EQ;
    if (leftUnset)
        return missing(strictEqual ? "could not find variable before '==='"
                                   : "could not find variable before '!=='");
    if (rightUnset)
        return missing(strictEqual ? "could not find variable after '==='"
                                   : "could not find variable after '!=='");
    // Strict equality returns its answer directly, with no status to check, unlike JS_Equals and
    // JS_Compare.
    const bool equal = JS_StrictEquals(&left, &right);
    return strictEqual ? equal : !equal;
}

// The comparison of the two items; *stop when the instruction ends without a result (an error that
// stopped a silent invocation, or a pending script exception).
bool CompareItems(VMExecContext* context, uint8_t kind, uint8_t rightType, const uint8_t* right,
                  uint8_t leftType, const uint8_t* left, bool* stop) {
    if (kind >= VMCMP_LT && kind <= VMCMP_GT) {
        Compared r, l;
        // The right operand is classified first, so when both are malformed the error names the
        // first one.
        if (!Classify(rightType, right, &r)) {
            VM_Error(context, "DoSet :1: Malformed variable");
            *stop = true;
            return false;
        }
        if (!Classify(leftType, left, &l)) {
            VM_Error(context, "DoSet :2: Malformed variable");
            *stop = true;
            return false;
        }
        const bool result = TypedCompare(context, kind, l, r);
        *stop = g_VMSilentErrors && context->position >= context->codeSize;
        return result;
    }
    RValue r = VM_Undefined(), l = VM_Undefined();
    VM_ReadStackOperand(&r, rightType, right);
    VM_ReadStackOperand(&l, leftType, left);
    bool ok = true;
    const bool result = ObjectCompare(kind, l, r, &ok);
    *stop = !ok && JS_IsUnwinding();
    // A failure with no script exception pending leaves stop false, and the instruction then
    // pushes 0 as for a comparison that does not hold.
    return ok && result;
}

} // namespace

VM_HANDLER(DoSet) {
    (void)operand;
    const uint8_t kind = VM_CompareKind(word);
    double leftNumber, rightNumber;
    uint8_t* pastBoth;
    // The short path serves only the ordinary kinds, and only when VM_ReadNumberPair accepts both
    // items; otherwise the general path below starts again from the untouched sp.
    if (kind >= VMCMP_LT && kind <= VMCMP_GT &&
        VM_ReadNumberPair(word, sp, &leftNumber, &rightNumber, &pastBoth)) {
        // As the typed comparison ends: in a silent evaluation a `set` that ends the code leaves the stack.
        if (g_VMSilentErrors && context->position >= context->codeSize) return sp;
        // The result takes the last four bytes of the space that the two operands occupied.
        pastBoth -= 4;
        const bool holds = VM_CompareNumbers(kind, leftNumber, rightNumber, g_RuntimeEpsilon);
        VM_Store(pastBoth, int32_t{holds ? 1 : 0});
        return pastBoth;
    }
    const uint8_t rightType = VM_Type1(word);
    const uint8_t leftType = VM_Type2(word);
    uint8_t* right = sp;
    // The right operand was pushed last and lies at sp, with the left one above it. With a 4-byte
    // right and a 16-byte left at sp 100, left is 104, end is 120 and the result goes to 116.
    uint8_t* left = sp + VM_StackItemSize(rightType);
    uint8_t* end = left + VM_StackItemSize(leftType);
    // The operands are released however the comparison ends: an error leaves the stack behind.
    const auto release = [&] {
        VM_ReleaseItem(rightType, right);
        VM_ReleaseItem(leftType, left);
    };
    bool stop = false;
    bool result = false;
    try {
        result = CompareItems(context, kind, rightType, right, leftType, left, &stop);
    } catch (...) {
        // Releasing here and again after the block cannot happen in one run, because the rethrow
        // leaves the handler.
        release();
        throw;
    }
    // Release must come before the store below: the result slot overlaps the end of the left
    // operand, which release still has to read.
    release();
    // Nothing is pushed and sp goes back unchanged, though both items have already been released.
    if (stop) return sp;
    end -= 4;
    VM_Store(end, int32_t{result ? 1 : 0});
    return end;
}
