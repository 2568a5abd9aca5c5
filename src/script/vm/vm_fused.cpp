#include "script/vm/vm_fused.h"

#include "base/memory/memory_manager.h"
#include "runtime/conversions/value_compare.h"
#include "runtime/registries/code_variable.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/variable_access.h"
#include "script/vm/byte_code.h"
#include "script/vm/vm_operand.h"
#include "script/vm/vm_stack.h"

namespace {

uint32_t WordAt(const uint8_t* code, int32_t position) {
    return VM_Load<uint32_t>(code + position);
}

// A plain variable access at position: push.v when push is set, else pop.v.v; a local or one of
// self's variables (ids of 100000 and up), the scope from the immediate and no index. False for
// anything else.
bool PlainAccess(const uint8_t* code, int32_t position, int32_t size, bool push, VMFusedPlace* place,
                 int32_t* id) {
    if (size - position < 8) return false;
    const uint32_t word = WordAt(code, position);
    if (VM_Opcode(word) != (push ? VMOP_PUSH : VMOP_POP) || VM_Type1(word) != VMT_VARIABLE ||
        (!push && VM_Type2(word) != VMT_VARIABLE))
        return false;
    const VMVariableRef ref{WordAt(code, position + 4)};
    if (!ref.ScopeFromImmediate() || ref.ScopeIsInstanceId() || ref.ForWrite() ||
        (push ? ref.PushPopsIndex() : ref.PopPopsIndex()))
        return false;
    *id = ref.Id();
    if (VM_Immediate(word) == VMSCOPE_LOCAL) {
        *place = VMFusedPlace::Local;
        return true;
    }
    *place = VMFusedPlace::Self;
    return VM_Immediate(word) == VMSCOPE_SELF && *id >= kVariableIdBase;
}

// The right operand at position: a plain access or a numeric constant. Fills the op's right side and
// answers the operand's item type and the instruction's length, or false.
bool RightOperand(const uint8_t* code, int32_t position, int32_t size, VMFusedOp* op, uint8_t* type,
                  int32_t* length) {
    if (PlainAccess(code, position, size, true, &op->rightPlace, &op->right)) {
        *type = VMT_VARIABLE;
        *length = 8;
        return true;
    }
    op->rightPlace = VMFusedPlace::Constant;
    if (size - position < 4) return false;
    const uint32_t word = WordAt(code, position);
    if (VM_Opcode(word) == VMOP_PUSHI) {
        op->constant = VM_Immediate(word);
        *type = VMT_INT32;
        *length = 4;
        return true;
    }
    if (VM_Opcode(word) != VMOP_PUSH || size - position < 8) return false;
    if (VM_Type1(word) == VMT_INT32) {
        op->constant = VM_Load<int32_t>(code + position + 4);
        *type = VMT_INT32;
        *length = 8;
        return true;
    }
    if (VM_Type1(word) == VMT_DOUBLE && size - position >= 12) {
        op->constant = VM_Load<double>(code + position + 4);
        *type = VMT_DOUBLE;
        *length = 12;
        return true;
    }
    return false;
}

// The run starting at position, decoded; kind None when none starts there.
VMFusedOp Decode(const uint8_t* code, int32_t position, int32_t size, const int32_t* positionMap) {
    VMFusedOp op;
    op.position = position;
    const auto ordinalAt = [&](int32_t target) { return positionMap[target / 4]; };
    const uint32_t first = WordAt(code, position);
    const bool early = ((first >> 16) & 0xFF) == 0xF0;
    if (VM_Opcode(first) == VMOP_B || (VM_Opcode(first) == VMOP_POPENV && !early)) {
        op.kind = VM_Opcode(first) == VMOP_B ? VMFusedKind::Jump : VMFusedKind::NextVisit;
        op.jump = ordinalAt(position + VM_BranchOffset(first) * 4);
        return op;
    }
    uint8_t type = 0;
    int32_t length = 0;
    if (!PlainAccess(code, position, size, true, &op.leftPlace, &op.left) ||
        !RightOperand(code, position + 8, size, &op, &type, &length))
        return VMFusedOp{};
    const int32_t operatorAt = position + 8 + length;
    if (size - operatorAt < 4) return VMFusedOp{};
    const uint32_t word = WordAt(code, operatorAt);
    const uint8_t mode = (word >> 8) & 0xF;
    if (VM_Type1(word) != type || VM_Type2(word) != VMT_VARIABLE) return VMFusedOp{};
    const uint8_t opcode = VM_Opcode(word);
    if ((opcode == VMOP_ADD || opcode == VMOP_SUB || opcode == VMOP_MUL) && mode == 0) {
        if (!PlainAccess(code, operatorAt + 4, size, false, &op.targetPlace, &op.target)) return VMFusedOp{};
        op.kind = VMFusedKind::Store;
        op.operation = opcode;
        op.next = ordinalAt(operatorAt + 12);
        return op;
    }
    if (opcode != VMOP_SET || mode < VMCMP_LT || mode > VMCMP_GT || size - operatorAt < 8) return VMFusedOp{};
    const int32_t branchAt = operatorAt + 4;
    const uint32_t branch = WordAt(code, branchAt);
    if (VM_Opcode(branch) != VMOP_BT && VM_Opcode(branch) != VMOP_BF) return VMFusedOp{};
    op.kind = VMFusedKind::Branch;
    op.operation = mode;
    op.branchWhen = VM_Opcode(branch) == VMOP_BT;
    op.next = ordinalAt(branchAt + 4);
    op.jump = ordinalAt(branchAt + VM_BranchOffset(branch) * 4);
    return op;
}

// What a chain reads and writes: the locals object, its dense array held apart (the chain's own
// stores could otherwise alias the object's fields and force them to be read again on every step),
// and self, which only a `with` visit changes.
struct Places {
    QXObjectBase* locals;
    RValue* dense;
    uint32_t denseCount;
    QXObjectBase* self;

    // The own slot of a variable, without creating it; null when there is none.
    RValue* Slot(VMFusedPlace place, int32_t id) const {
        if (place == VMFusedPlace::Self) return self != nullptr ? Variable_FindOwnSlot(self, id) : nullptr;
        if (static_cast<uint32_t>(id) < denseCount) return &dense[id];
        return locals != nullptr ? locals->FindSlot(id) : nullptr;
    }
    // The slot of a variable that holds a number, or null.
    RValue* Number(VMFusedPlace place, int32_t id) const {
        RValue* slot = Slot(place, id);
        return slot != nullptr && (slot->kind & RVK_MASK) == RVK_NUMBER ? slot : nullptr;
    }
};

// Whether a variable holding a value of the kind may be overwritten without releasing anything.
bool HoldsPlainValue(uint32_t kind) {
    return kind == RVK_NUMBER || kind == RVK_UNDEFINED || kind == RVK_UNSET || kind == RVK_INT32 ||
           kind == RVK_BOOL || kind == RVK_INT64;
}

// Runs the run that op starts; the ops entry that comes next, or null (nothing changed) when no run
// starts at op or its operands do not allow it.
[[gnu::always_inline]] inline const VMFusedOp* Step(const VMFusedOp* op, Places& places,
                                                    VMExecContext* context, uint8_t** sp) {
    if (op->kind == VMFusedKind::Jump) {
        VM_CountBranch();
        return op->jumpOp;
    }
    if (op->kind == VMFusedKind::NextVisit) {
        if (!VM_NextWithVisit(context, sp)) return nullptr;
        places.self = context->self;
        return op->jumpOp;
    }
    if (op->kind == VMFusedKind::None) return nullptr;
    RValue* leftSlot = places.Number(op->leftPlace, op->left);
    if (leftSlot == nullptr) return nullptr;
    const double left = leftSlot->val;
    double right = op->constant;
    if (op->rightPlace != VMFusedPlace::Constant) {
        const RValue* rightSlot = places.Number(op->rightPlace, op->right);
        if (rightSlot == nullptr) return nullptr;
        right = rightSlot->val;
    }
    if (op->kind == VMFusedKind::Branch) {
        VM_CountBranch();
        const bool holds = VM_CompareNumbers(op->operation, left, right, g_RuntimeEpsilon);
        return holds == op->branchWhen ? op->jumpOp : op->nextOp;
    }
    // x = x op y writes the slot it has read.
    RValue* target = op->targetPlace == op->leftPlace && op->target == op->left
                         ? leftSlot
                         : places.Slot(op->targetPlace, op->target);
    if (target == nullptr || !HoldsPlainValue(target->kind & RVK_MASK)) return nullptr;
    double result;
    if (op->operation == VMOP_ADD)
        result = left + right;
    else if (op->operation == VMOP_SUB)
        result = left - right;
    else
        result = left * right;
    target->val = result;
    target->flags = 0;
    target->kind = RVK_NUMBER;
    if (op->jumpsAfter) VM_CountBranch();
    return op->nextOp;
}

} // namespace

VMFusedOp* VM_PrepareFused(const uint8_t* code, int32_t size, const int32_t* positionMap, int32_t count) {
    auto* ops = static_cast<VMFusedOp*>(
        MemoryManager_Alloc(sizeof(VMFusedOp) * (static_cast<size_t>(count) + 1), __FILE__, __LINE__, false));
    bool any = false;
    int32_t n = 0;
    for (int32_t position = 0; position < size; ++n) {
        ops[n] = Decode(code, position, size, positionMap);
        ops[n].position = position;
        any = any || VM_StartsFusedRun(ops[n]);
        position += 4 + VM_InstructionOperandSize(WordAt(code, position));
    }
    ops[n] = VMFusedOp{};
    ops[n].position = size;
    for (int32_t i = 0; i < n; ++i) {
        VMFusedOp& op = ops[i];
        if (op.kind == VMFusedKind::Store && ops[op.next].kind == VMFusedKind::Jump) {
            op.next = ops[op.next].jump;
            op.jumpsAfter = true;
        }
        op.nextOp = ops + op.next;
        op.jumpOp = ops + op.jump;
    }
    if (any) return ops;
    MemoryManager_Free(ops);
    return nullptr;
}

VM_HANDLER(DoFusedRun) {
    QXObjectBase* locals = context->locals;
    Places places{
        locals, locals != nullptr ? locals->denseValues : nullptr,
        locals != nullptr && locals->denseValues != nullptr ? static_cast<uint32_t>(locals->denseCount) : 0,
        context->self};
    const VMFusedOp* ops = context->fused;
    const VMFusedOp* op = Step(ops + context->ordinal - 1, places, context, &sp);
    if (op == nullptr) return DoPush(word, sp, operand, context);
    while (const VMFusedOp* next = Step(op, places, context, &sp))
        op = next;
    context->ordinal = static_cast<int32_t>(op - ops);
    context->position = op->position;
    return sp;
}
