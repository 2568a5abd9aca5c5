/*
 * Turns an operator's raw stack items into operands, converts strings where numbers are needed and
 * writes results back as typed items or whole values. In the numeric path the right side is read
 * before the left, strings are parsed to doubles, and the pair of effective types stands for the
 * operation. Operands borrow the string records on the stack, so a record must be released once:
 * by the failed read, by the parse that consumes it, or after the operation. The ECMAScript forms
 * read owned whole values instead.
 */
#include "script/vm/vm_operand.h"

#include <cstring>

#include "runtime/conversions/value_convert.h"
#include "runtime/values/script_call.h"
#include "script/code/byte_code.h"
#include "script/vm/compiled_calls.h"
#include "script/vm/vm_exec.h"
#include "script/vm/vm_stack.h"

bool VM_ReadTypedItem(uint8_t type, const uint8_t* at, VMOperand* out) {
    out->fromValue = false;
    switch (type) {
    case VMT_DOUBLE:
        out->type = 0;
        out->d = VM_Load<double>(at);
        return true;
    case VMT_FLOAT:
        // The value widens to double, but type 1 remains so that the pair still tells a float from
        // a double.
        out->type = 1;
        out->d = VM_Load<float>(at);
        return true;
    case VMT_INT32:
        out->type = 2;
        out->l = VM_Load<int32_t>(at);
        return true;
    case VMT_INT64:
        out->type = 3;
        out->l = VM_Load<int64_t>(at);
        return true;
    case VMT_BOOL:
        out->type = 4;
        out->l = VM_Load<int32_t>(at);
        return true;
    case VMT_STRING:
        out->type = 6;
        out->s = VM_Load<RefCountedString*>(at);
        return true;
    default:
        return false;
    }
}

int VM_ReadOperand(uint8_t type, const uint8_t* at, VMOperand* out) {
    if (VM_ReadTypedItem(type, at, out)) return -1;
    if (type != VMT_VARIABLE) {
        // This counts as a successful read, so the failure shows only in the pair: a left int32
        // with such a right item gives 0x2F.
        out->type = VM_OPERAND_NONE;
        return -1;
    }
    const RValue value = VM_LoadValue(at);
    out->fromValue = true;
    switch (RValue_GetKind(&value)) {
    case RVK_NUMBER:
    case RVK_BOOL:
        // A bool inside a whole value folds to type 0, while a typed bool item keeps type 4 with
        // its value in l.
        out->type = 0;
        out->d = value.val;
        return -1;
    case RVK_INT32:
        out->type = 2;
        out->l = value.v32;
        return -1;
    case RVK_INT64:
        out->type = 3;
        out->l = value.v64;
        return -1;
    case RVK_STRING:
        out->type = 6;
        out->s = value.str;
        return -1;
    case RVK_ARRAY:
        // From here the results index the four texts of a side in VMOperatorTexts, so their order
        // must match that array.
        return 0;
    case RVK_PTR:
        return 1;
    case RVK_UNDEFINED:
        return 2;
    default:
        return 3;
    }
}

bool VM_ParseOperand(VMExecContext* context, VMOperand* operand, const char* text) {
    if (operand->type != 6) return true;
    bool failed = false;
    const double number = VM_ParseConsuming(
        *operand, [&failed](const char* source) { return String_ToReal(source, true, &failed); });
    // VM_ParseConsuming has already released the record. Clearing the pointer and the type before
    // the error is raised keeps a later VM_ReleaseOperand from releasing it again.
    operand->s = nullptr;
    operand->type = 0;
    if (failed) {
        VM_Error(context, "%s", text);
        return false;
    }
    operand->d = number;
    return true;
}

int32_t VM_OperandRoom(uint8_t type) {
    return type <= VMT_STRING ? VM_StackItemSize(type) : 0;
}

namespace {

bool WholeValue(uint32_t word) {
    return VM_Type1(word) == VMT_VARIABLE || VM_Type2(word) == VMT_VARIABLE;
}

// Fills the whole 64-bit payload, whatever the kind, so no byte of the stored value is left unset.
uint8_t* PlaceWhole(uint8_t* end, uint64_t payload, uint32_t kind) {
    RValue value;
    value.v64 = static_cast<int64_t>(payload);
    value.flags = 0;
    value.kind = kind;
    return VM_PlaceValue(end, value);
}

template <typename T> uint8_t* PlaceItem(uint8_t* end, const T& item) {
    // The stack grows downwards: a double placed at end occupies the 8 bytes below it, and the new
    // stack pointer is end - 8.
    end -= sizeof item;
    VM_Store(end, item);
    return end;
}

} // namespace

uint8_t* VM_PlaceDouble(uint32_t word, uint8_t* end, double value) {
    if (WholeValue(word)) return VM_PlaceValue(end, VM_Number(value));
    return PlaceItem(end, value);
}

uint8_t* VM_PlaceInt32(uint32_t word, uint8_t* end, int32_t value) {
    // Going through uint32_t clears the upper half of the payload: -1 is stored as
    // 0x00000000FFFFFFFF, not sign-extended.
    if (WholeValue(word)) return PlaceWhole(end, static_cast<uint32_t>(value), RVK_INT32);
    return PlaceItem(end, value);
}

uint8_t* VM_PlaceInt64(uint32_t word, uint8_t* end, int64_t value) {
    if (WholeValue(word)) return PlaceWhole(end, static_cast<uint64_t>(value), RVK_INT64);
    return PlaceItem(end, value);
}

uint8_t* VM_PlaceBool(uint32_t word, uint8_t* end, bool value) {
    if (WholeValue(word)) return VM_PlaceValue(end, VM_BoolValue(value));
    // A bool item takes the four bytes of an int32, which is also how VM_ReadTypedItem reads it.
    return PlaceItem(end, int32_t{value ? 1 : 0});
}

uint8_t* VM_PlaceString(uint32_t word, uint8_t* end, RefCountedString* value) {
    if (WholeValue(word)) {
        RValue whole;
        whole.str = value;
        whole.flags = 0;
        whole.kind = RVK_STRING;
        return VM_PlaceValue(end, whole);
    }
    return PlaceItem(end, value);
}

void VM_ReleaseItem(uint8_t type, const uint8_t* at) {
    if (type == VMT_STRING) {
        RefCountedString_Release(VM_Load<RefCountedString*>(at));
    } else if (type == VMT_VARIABLE) {
        RValue value = VM_LoadValue(at);
        if (RValue_NeedsRelease(value.kind)) RValue_Free(&value);
    }
}

void VM_ReleaseOperand(const VMOperand& operand) {
    if (operand.type == 6) RefCountedString_Release(operand.s);
}

RefCountedString* VM_NewString(const char* text) {
    // The local value is not freed here, because its count passes to the caller with the returned
    // record.
    RValue made = VM_Undefined();
    return VM_CreateString(&made, text);
}

double VM_QuietNaN() {
    const uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool VM_ReadBinary(VMExecContext* context, uint32_t word, uint8_t* sp, const VMOperatorTexts& texts,
                   VMBinary* out) {
    const uint8_t rightType = VM_Type1(word);
    const uint8_t leftType = VM_Type2(word);
    // The right item lies on top. With a right int32 over a left double, left is sp + 4 and end is
    // sp + 12.
    uint8_t* left = sp + VM_OperandRoom(rightType);
    out->end = left + VM_OperandRoom(leftType);
    const int rightFailure = VM_ReadOperand(rightType, sp, &out->right);
    // The left item is not read once the right has failed, so when both are bad the error names
    // the right side.
    const int leftFailure = rightFailure < 0 ? VM_ReadOperand(leftType, left, &out->left) : -1;
    if (rightFailure < 0 && leftFailure < 0) return true;
    // The operator takes both items however it ends: they are released before the error leaves the
    // stack behind.
    VM_ReleaseItem(rightType, sp);
    VM_ReleaseItem(leftType, left);
    VM_Error(context, "%s", rightFailure >= 0 ? texts.right[rightFailure] : texts.left[leftFailure]);
    return false;
}

bool VM_ParseBinary(VMExecContext* context, VMBinary* binary, const char* rightValueText, const char* text) {
    bool parsed = false;
    try {
        // A throw from here has already released the right record, so the handler has just the
        // left one to release before passing the exception on.
        parsed = VM_ParseOperand(context, &binary->right, binary->right.fromValue ? rightValueText : text);
    } catch (...) {
        VM_ReleaseOperand(binary->left);
        throw;
    }
    if (!parsed) {
        VM_ReleaseOperand(binary->left);
        return false;
    }
    // The right operand is a number by now and holds no record, so a failure here leaves nothing
    // else to release.
    return VM_ParseOperand(context, &binary->left, text);
}

bool VM_ReadNumericBinary(VMExecContext* context, uint32_t word, uint8_t* sp, const VMOperatorTexts& texts,
                          VMBinary* out) {
    // The parse must not run after a failed read, which has already released both items.
    return VM_ReadBinary(context, word, sp, texts, out) &&
           VM_ParseBinary(context, out, texts.string, texts.string);
}

uint8_t* VM_NoOperation(VMExecContext* context, uint8_t* sp, const VMOperatorTexts& texts, VMBinary& binary) {
    // Both releases come before VM_Error, since an error that throws would skip anything after it.
    VM_ReleaseOperand(binary.right);
    VM_ReleaseOperand(binary.left);
    VM_Error(context, "%s", texts.noOperation);
    return sp;
}

VMValuePair VM_ReadValues(uint32_t word, uint8_t* sp) {
    VMValuePair values;
    values.left = VM_Undefined();
    values.right = VM_Undefined();
    const uint8_t rightType = VM_Type1(word);
    const uint8_t leftType = VM_Type2(word);
    uint8_t* left = sp + VM_OperandRoom(rightType);
    VM_ReadStackOperand(&values.right, rightType, sp);
    VM_ReadStackOperand(&values.left, leftType, left);
    values.end = left + VM_OperandRoom(leftType);
    return values;
}

void VM_ReleaseValues(VMValuePair& values) {
    // Each side is left undefined, so releasing the same pair again finds nothing to free.
    RValue_FreeAndSetUndefined(&values.left);
    RValue_FreeAndSetUndefined(&values.right);
}

uint8_t* VM_FailedScriptForm(uint8_t* sp, uint8_t* end) {
    return JS_IsUnwinding() ? sp : VM_PlaceValue(end, VM_Undefined());
}

uint8_t* VM_FailedScriptBoolForm(uint8_t* sp, uint8_t* end) {
    if (JS_IsUnwinding()) return sp;
    // Makes room for the four-byte form that VM_PlaceBool writes as an item.
    end -= 4;
    VM_Store(end, int32_t{0});
    return end;
}
