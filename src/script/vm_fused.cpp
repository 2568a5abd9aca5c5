#include "script/vm_fused.h"

#include <cmath>

#include "runtime/qx_object.h"
#include "runtime/rvalue.h"
#include "runtime/value_compare.h"
#include "script/byte_code.h"
#include "script/vm_handlers.h"
#include "script/vm_stack.h"

// Runs fused here: the operands of a binary operator from a local and a local or a constant, then
// either a store into a local (add, sub, mul) or a branch on the comparison (set kinds 1 to 6):
//   push.v local a; push.v local b | push.i k | push.i32 k | push.d k; op.x.v; pop.v.v local c
//   push.v local a; push.v local b | ...;                             set.x.v; bt | bf
// The fast path takes plain numbers only; everything else runs the first push by its own handler.

namespace {

uint32_t WordAt(const uint8_t* code, int32_t position) {
    return VM_Load<uint32_t>(code + position);
}

// push.v of a local without an index: its local id, or -1.
int32_t PlainLocalPush(const uint8_t* code, int32_t position, int32_t size) {
    if (size - position < 8) return -1;
    const uint32_t word = WordAt(code, position);
    if (VM_Opcode(word) != VMOP_PUSH || VM_Type1(word) != VMT_VARIABLE || VM_Immediate(word) != VMSCOPE_LOCAL)
        return -1;
    const VMVariableRef ref{WordAt(code, position + 4)};
    if (!ref.ScopeFromImmediate() || ref.ScopeIsInstanceId() || ref.ForWrite() || ref.PushPopsIndex())
        return -1;
    return ref.Id();
}

// pop.v.v into a local without an index: its local id, or -1.
int32_t PlainLocalPop(const uint8_t* code, int32_t position, int32_t size) {
    if (size - position < 8) return -1;
    const uint32_t word = WordAt(code, position);
    if (VM_Opcode(word) != VMOP_POP || VM_Type1(word) != VMT_VARIABLE || VM_Type2(word) != VMT_VARIABLE ||
        VM_Immediate(word) != VMSCOPE_LOCAL)
        return -1;
    const VMVariableRef ref{WordAt(code, position + 4)};
    if (!ref.ScopeFromImmediate() || ref.ScopeIsInstanceId() || ref.ForWrite() || ref.PopPopsIndex())
        return -1;
    return ref.Id();
}

// The second operand: a plain local push or a numeric constant; its item type and byte length, or
// false.
bool SecondOperand(const uint8_t* code, int32_t position, int32_t size, uint8_t* type, int32_t* length) {
    if (PlainLocalPush(code, position, size) >= 0) {
        *type = VMT_VARIABLE;
        *length = 8;
        return true;
    }
    if (size - position < 4) return false;
    const uint32_t word = WordAt(code, position);
    if (VM_Opcode(word) == VMOP_PUSHI) {
        *type = VMT_INT32;
        *length = 4;
        return true;
    }
    if (VM_Opcode(word) == VMOP_PUSH && (VM_Type1(word) == VMT_INT32 || VM_Type1(word) == VMT_DOUBLE)) {
        *type = VM_Type1(word);
        *length = 4 + VM_OperandSize(*type);
        return size - position >= *length;
    }
    return false;
}

RValue* LocalSlot(QXObjectBase* locals, int32_t id) {
    if (locals->denseValues != nullptr && id >= 0 && id < locals->denseCount) return &locals->denseValues[id];
    return locals->FindSlot(id);
}

// The two numbers of a run at the context's current position; false when they are not plain numbers.
bool Numbers(VMExecContext* context, double* left, double* right, int32_t* next) {
    QXObjectBase* locals = context->locals;
    if (locals == nullptr) return false;
    const uint8_t* code = context->codeWords;
    const int32_t position = context->currentPosition;
    const RValue* a = LocalSlot(locals, VMVariableRef{WordAt(code, position + 4)}.Id());
    if (a == nullptr || (a->kind & RVK_MASK) != RVK_NUMBER) return false;
    *left = a->val;
    const int32_t second = position + 8;
    const uint32_t word = WordAt(code, second);
    if (VM_Opcode(word) == VMOP_PUSHI) {
        *right = VM_Immediate(word);
        *next = second + 4;
    } else if (VM_Type1(word) == VMT_INT32) {
        *right = VM_Load<int32_t>(code + second + 4);
        *next = second + 8;
    } else if (VM_Type1(word) == VMT_DOUBLE) {
        *right = VM_Load<double>(code + second + 4);
        *next = second + 12;
    } else {
        const RValue* b = LocalSlot(locals, VMVariableRef{WordAt(code, second + 4)}.Id());
        if (b == nullptr || (b->kind & RVK_MASK) != RVK_NUMBER) return false;
        *right = b->val;
        *next = second + 8;
    }
    return true;
}

VM_HANDLER(DoFusedStore) {
    double left, right;
    int32_t at;
    if (!Numbers(context, &left, &right, &at)) return DoPush(word, sp, operand, context);
    const uint8_t* code = context->codeWords;
    RValue* target = LocalSlot(context->locals, VMVariableRef{WordAt(code, at + 8)}.Id());
    if (target == nullptr) return DoPush(word, sp, operand, context);
    const uint32_t kind = target->kind & RVK_MASK;
    if (kind != RVK_NUMBER && kind != RVK_UNDEFINED && kind != RVK_UNSET && kind != RVK_INT32 &&
        kind != RVK_BOOL && kind != RVK_INT64)
        return DoPush(word, sp, operand, context);
    double result;
    switch (VM_Opcode(WordAt(code, at))) {
    case VMOP_ADD:
        result = left + right;
        break;
    case VMOP_SUB:
        result = left - right;
        break;
    default:
        result = left * right;
        break;
    }
    target->val = result;
    target->flags = 0;
    target->kind = RVK_NUMBER;
    context->position = at + 12;
    context->ordinal += 3;
    return sp;
}

bool Compare(uint8_t kind, double l, double r) {
    const double e = g_RuntimeEpsilon;
    double d = l - r;
    if (std::isnan(d)) {
        if (std::isinf(l) && std::isinf(r))
            d = 0;
        else if (std::isnan(l) && std::isnan(r))
            d = 2 * e;
    }
    switch (kind) {
    case VMCMP_LT:
        return d < -e;
    case VMCMP_LE:
        return d <= e;
    case VMCMP_EQ:
        return d >= -e && d <= e;
    case VMCMP_NE:
        return d < -e || d > e;
    case VMCMP_GE:
        return d >= -e;
    default:
        return d > e;
    }
}

VM_HANDLER(DoFusedBranch) {
    double left, right;
    int32_t at;
    if (!Numbers(context, &left, &right, &at)) return DoPush(word, sp, operand, context);
    const uint8_t* code = context->codeWords;
    const bool holds = Compare(VM_CompareKind(WordAt(code, at)), left, right);
    const int32_t branch = at + 4;
    const uint32_t branchWord = WordAt(code, branch);
    VM_CountBranch();
    if (holds == (VM_Opcode(branchWord) == VMOP_BT)) {
        VM_JumpTo(context, branch + VM_BranchOffset(branchWord) * 4);
    } else {
        context->position = branch + 4;
        context->ordinal += 3;
    }
    return sp;
}

} // namespace

VMHandler VM_ChooseFused(const uint8_t* code, int32_t position, int32_t size) {
    if (PlainLocalPush(code, position, size) < 0) return nullptr;
    uint8_t type = 0;
    int32_t length = 0;
    if (!SecondOperand(code, position + 8, size, &type, &length)) return nullptr;
    const int32_t at = position + 8 + length;
    if (size - at < 4) return nullptr;
    const uint32_t op = WordAt(code, at);
    if (VM_Type1(op) != type || VM_Type2(op) != VMT_VARIABLE || ((op >> 8) & 0xF) > 6) return nullptr;
    const uint8_t opcode = VM_Opcode(op);
    if ((opcode == VMOP_ADD || opcode == VMOP_SUB || opcode == VMOP_MUL) && ((op >> 8) & 0xF) == 0 &&
        PlainLocalPop(code, at + 4, size) >= 0)
        return DoFusedStore;
    if (opcode == VMOP_SET && VM_CompareKind(op) >= VMCMP_LT && VM_CompareKind(op) <= VMCMP_GT &&
        size - at >= 8) {
        const uint8_t branch = VM_Opcode(WordAt(code, at + 4));
        if (branch == VMOP_BT || branch == VMOP_BF) return DoFusedBranch;
    }
    return nullptr;
}
