#include "script/vm/vm_fused.h"

#include "base/memory/memory_manager.h"
#include "base/time/timing.h"
#include "runtime/conversions/value_compare.h"
#include "runtime/registries/code_variable.h"
#include "runtime/values/own_slot.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/rvalue.h"
#include "script/code/byte_code.h"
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

// The branch counter and the epsilon, held in registers while a chain runs and written back when it
// ends; the message pump, which may change them, sees them current.
struct BranchCount {
    uint32_t branches = g_VMBranchCounter;
    double epsilon = g_RuntimeEpsilon;

    // VM_CountBranch over the counter held here.
    [[gnu::always_inline]] void Count() {
        if ((branches++ & 0xFFF) != 0xFFF) [[likely]]
            return;
        g_VMBranchCounter = branches;
        Timing_PumpMessages();
        branches = g_VMBranchCounter;
        epsilon = g_RuntimeEpsilon;
    }
};

// What a chain reads and writes: the locals object, its dense array held apart (the chain's own
// stores could otherwise alias the object's fields and force them to be read again on every step),
// and self, which only a `with` visit changes.
struct Chain {
    QXObjectBase* locals;
    RValue* dense;
    uint32_t denseCount;
    QXObjectBase* self;

    explicit Chain(const VMExecContext* context)
        : locals(context->locals), dense(locals != nullptr ? locals->denseValues : nullptr),
          denseCount(dense != nullptr ? static_cast<uint32_t>(locals->denseCount) : 0), self(context->self) {}

    // The own slot of a variable, without creating it; null when there is none.
    RValue* Slot(VMFusedPlace place, int32_t id) const {
        if (place == VMFusedPlace::Self) return self != nullptr ? Object_FindOwnSlot(self, id) : nullptr;
        if (static_cast<uint32_t>(id) < denseCount) return &dense[id];
        return locals != nullptr ? Object_FindMapSlot(locals, id) : nullptr;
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

double Apply(uint8_t operation, double left, double right) {
    if (operation == VMOP_ADD) return left + right;
    if (operation == VMOP_SUB) return left - right;
    return left * right;
}

void StoreNumber(RValue* target, double value) {
    target->val = value;
    target->flags = 0;
    target->kind = RVK_NUMBER;
}

// The entry a branch run leads to. Taken as a jump rather than a select: the jump is predicted, while a
// select would hold every load of the next entry back until the comparison is done.
[[gnu::always_inline]] inline const VMFusedOp* Branch(const VMFusedOp* op, bool holds) {
    if (holds == op->branchWhen) {
        asm volatile("");
        return op->jumpOp;
    }
    return op->nextOp;
}

// Runs the run that op starts, any shape; the ops entry that comes next, or null (nothing changed)
// when no run starts at op or its operands do not allow it.
const VMFusedOp* StepAny(const VMFusedOp* op, Chain& chain, BranchCount& count, VMExecContext* context,
                         uint8_t** sp) {
    if (op->kind == VMFusedKind::Jump) {
        count.Count();
        return op->jumpOp;
    }
    if (op->kind == VMFusedKind::NextVisit) {
        if (!VM_NextWithVisit(context, sp)) return nullptr;
        chain.self = context->self;
        return op->jumpOp;
    }
    if (op->kind == VMFusedKind::None) return nullptr;
    RValue* leftSlot = chain.Number(op->leftPlace, op->left);
    if (leftSlot == nullptr) return nullptr;
    const double left = leftSlot->val;
    double right = op->constant;
    if (op->rightPlace != VMFusedPlace::Constant) {
        const RValue* rightSlot = chain.Number(op->rightPlace, op->right);
        if (rightSlot == nullptr) return nullptr;
        right = rightSlot->val;
    }
    if (op->kind == VMFusedKind::Branch) {
        count.Count();
        return Branch(op, VM_CompareNumbers(op->operation, left, right, count.epsilon));
    }
    // x = x op y writes the slot it has read.
    RValue* target = op->targetPlace == op->leftPlace && op->target == op->left
                         ? leftSlot
                         : chain.Slot(op->targetPlace, op->target);
    if (target == nullptr || !HoldsPlainValue(target->kind & RVK_MASK)) return nullptr;
    StoreNumber(target, Apply(op->operation, left, right));
    if (op->jumpsAfter) count.Count();
    return op->nextOp;
}

// The number in a dense local, or null when it holds something else.
[[gnu::always_inline]] inline const RValue* DenseNumber(const RValue* dense, int32_t id) {
    const RValue* slot = &dense[id];
    return (slot->kind & RVK_MASK) == RVK_NUMBER ? slot : nullptr;
}

// The operands of a run over dense locals: false without a dense array that holds the code's locals
// (dense is null then) or when they do not hold numbers.
[[gnu::always_inline]] inline bool DenseOperands(const VMFusedOp* op, const RValue* dense, double* left,
                                                 double* right) {
    if (dense == nullptr) return false;
    const RValue* leftSlot = DenseNumber(dense, op->left);
    if (leftSlot == nullptr) return false;
    *left = leftSlot->val;
    if (op->rightPlace == VMFusedPlace::Constant) {
        *right = op->constant;
        return true;
    }
    const RValue* rightSlot = DenseNumber(dense, op->right);
    if (rightSlot == nullptr) return false;
    *right = rightSlot->val;
    return true;
}

// A store run over dense locals, its operator fixed; null when its operands need the general path.
template <uint8_t kOperation>
[[gnu::always_inline]] inline const VMFusedOp* StoreDense(const VMFusedOp* op, RValue* dense,
                                                          BranchCount& count) {
    double left, right;
    if (!DenseOperands(op, dense, &left, &right)) return nullptr;
    // x = x op y writes a slot already seen to hold a number.
    RValue* target = &dense[op->target];
    if (op->target != op->left && !HoldsPlainValue(target->kind & RVK_MASK)) return nullptr;
    StoreNumber(target, Apply(kOperation, left, right));
    if (op->jumpsAfter) count.Count();
    return op->nextOp;
}

// A branch run over dense locals, its comparison fixed; null when its operands need the general path.
template <uint8_t kComparison>
[[gnu::always_inline]] inline const VMFusedOp* BranchDense(const VMFusedOp* op, const RValue* dense,
                                                           BranchCount& count) {
    double left, right;
    if (!DenseOperands(op, dense, &left, &right)) return nullptr;
    count.Count();
    return Branch(op, VM_CompareNumbers(kComparison, left, right, count.epsilon));
}

// A store run self.x = self.x op constant, its operator fixed; null when x is not an own variable
// of self holding a number.
template <uint8_t kOperation>
[[gnu::always_inline]] inline const VMFusedOp* StoreSelf(const VMFusedOp* op, QXObjectBase* self,
                                                         BranchCount& count) {
    if (self == nullptr) return nullptr;
    RValue* slot = Object_FindOwnSlot(self, op->left);
    if (slot == nullptr || (slot->kind & RVK_MASK) != RVK_NUMBER) return nullptr;
    StoreNumber(slot, Apply(kOperation, slot->val, op->constant));
    if (op->jumpsAfter) count.Count();
    return op->nextOp;
}

// The shape that the fast loop runs an op by.
VMFusedShape ShapeOf(const VMFusedOp& op) {
    if (op.kind == VMFusedKind::Jump) return VMFusedShape::Jump;
    if (op.kind == VMFusedKind::NextVisit) return VMFusedShape::NextVisit;
    const bool store = op.kind == VMFusedKind::Store;
    if (store && op.leftPlace == VMFusedPlace::Self && op.rightPlace == VMFusedPlace::Constant &&
        op.targetPlace == VMFusedPlace::Self && op.target == op.left) {
        if (op.operation == VMOP_ADD) return VMFusedShape::AddSelf;
        if (op.operation == VMOP_SUB) return VMFusedShape::SubSelf;
        return VMFusedShape::MulSelf;
    }
    const bool locals = op.leftPlace == VMFusedPlace::Local && op.left >= 0 &&
                        (op.rightPlace == VMFusedPlace::Constant ||
                         (op.rightPlace == VMFusedPlace::Local && op.right >= 0)) &&
                        (!store || (op.targetPlace == VMFusedPlace::Local && op.target >= 0));
    if (!locals) return VMFusedShape::Other;
    if (op.kind == VMFusedKind::Store) {
        if (op.operation == VMOP_ADD) return VMFusedShape::AddLocals;
        if (op.operation == VMOP_SUB) return VMFusedShape::SubLocals;
        return VMFusedShape::MulLocals;
    }
    if (op.kind != VMFusedKind::Branch) return VMFusedShape::Other;
    switch (op.operation) {
    case VMCMP_LT:
        return VMFusedShape::LtLocals;
    case VMCMP_LE:
        return VMFusedShape::LeLocals;
    case VMCMP_EQ:
        return VMFusedShape::EqLocals;
    case VMCMP_NE:
        return VMFusedShape::NeLocals;
    case VMCMP_GE:
        return VMFusedShape::GeLocals;
    default:
        return VMFusedShape::GtLocals;
    }
}

} // namespace

VMFusedOp* VM_PrepareFused(const uint8_t* code, int32_t size, const int32_t* positionMap, int32_t count) {
    auto* ops = static_cast<VMFusedOp*>(
        MemoryManager_Alloc(sizeof(VMFusedOp) * (static_cast<size_t>(count) + 1), __FILE__, __LINE__, false));
    if (ops == nullptr) return nullptr;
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
    uint32_t localsNeeded = 0;
    for (int32_t i = 0; i < n; ++i) {
        VMFusedOp& op = ops[i];
        if (op.kind == VMFusedKind::Store && ops[op.next].kind == VMFusedKind::Jump) {
            op.next = ops[op.next].jump;
            op.jumpsAfter = true;
        }
        op.nextOp = ops + op.next;
        op.jumpOp = ops + op.jump;
        op.shape = ShapeOf(op);
        if (op.shape < VMFusedShape::AddLocals || op.shape > VMFusedShape::GtLocals) continue;
        int32_t highest = op.left;
        if (op.rightPlace == VMFusedPlace::Local && op.right > highest) highest = op.right;
        if (op.kind == VMFusedKind::Store && op.target > highest) highest = op.target;
        if (static_cast<uint32_t>(highest) + 1 > localsNeeded)
            localsNeeded = static_cast<uint32_t>(highest) + 1;
    }
    for (int32_t i = 0; i <= n; ++i)
        ops[i].localsNeeded = localsNeeded;
    if (any) return ops;
    MemoryManager_Free(ops);
    return nullptr;
}

// Threaded: each shape's code jumps straight to the code of the next entry's shape, so that the common
// shapes run without a call or a shared dispatch point; every other run (and a shape whose operands
// turn out otherwise) goes through StepAny.
VM_HANDLER(DoFusedRun) {
    static const void* const kShapes[] = {&&other, &&jump,    &&add,     &&sub,     &&mul,
                                          &&lt,    &&le,      &&eq,      &&ne,      &&ge,
                                          &&gt,    &&addSelf, &&subSelf, &&mulSelf, &&nextVisit};
    static_assert(sizeof kShapes / sizeof kShapes[0] == static_cast<size_t>(VMFusedShape::NextVisit) + 1);
    // Few values stay live through the chain, so that they all keep to registers: the entry, the dense
    // array, self and the counter. The dense shapes index the array unchecked: it holds every local
    // they name in this code, or it is null and they all go the general way.
    const VMFusedOp* op = context->fused + context->ordinal - 1;
    const VMFusedOp* next = nullptr;
    const QXObjectBase* locals = context->locals;
    RValue* const dense = locals != nullptr && locals->denseValues != nullptr &&
                                  static_cast<uint32_t>(locals->denseCount) >= op->localsNeeded
                              ? locals->denseValues
                              : nullptr;
    QXObjectBase* self = context->self;
    BranchCount count;

#define VM_FUSED_GO(to)                                                                                      \
    do {                                                                                                     \
        op = (to);                                                                                           \
        goto* kShapes[static_cast<uint8_t>(op->shape)];                                                      \
    } while (false)
#define VM_FUSED_DENSE(label, run)                                                                           \
    label:                                                                                                   \
    next = run;                                                                                              \
    if (next == nullptr) goto other;                                                                         \
    VM_FUSED_GO(next);

    VM_FUSED_GO(op);
jump:
    count.Count();
    VM_FUSED_GO(op->jumpOp);
    VM_FUSED_DENSE(add, StoreDense<VMOP_ADD>(op, dense, count))
    VM_FUSED_DENSE(sub, StoreDense<VMOP_SUB>(op, dense, count))
    VM_FUSED_DENSE(mul, StoreDense<VMOP_MUL>(op, dense, count))
    VM_FUSED_DENSE(lt, BranchDense<VMCMP_LT>(op, dense, count))
    VM_FUSED_DENSE(le, BranchDense<VMCMP_LE>(op, dense, count))
    VM_FUSED_DENSE(eq, BranchDense<VMCMP_EQ>(op, dense, count))
    VM_FUSED_DENSE(ne, BranchDense<VMCMP_NE>(op, dense, count))
    VM_FUSED_DENSE(ge, BranchDense<VMCMP_GE>(op, dense, count))
    VM_FUSED_DENSE(gt, BranchDense<VMCMP_GT>(op, dense, count))
    VM_FUSED_DENSE(addSelf, StoreSelf<VMOP_ADD>(op, self, count))
    VM_FUSED_DENSE(subSelf, StoreSelf<VMOP_SUB>(op, self, count))
    VM_FUSED_DENSE(mulSelf, StoreSelf<VMOP_MUL>(op, self, count))
#undef VM_FUSED_DENSE
nextVisit:
    if (!VM_NextWithVisit(context, &sp)) goto stop;
    self = context->self;
    VM_FUSED_GO(op->jumpOp);
other: {
    // Copies, so that the state above never has its address taken and stays in registers.
    Chain chain(context);
    chain.self = self;
    BranchCount slow = count;
    next = StepAny(op, chain, slow, context, &sp);
    self = chain.self;
    count = slow;
    if (next != nullptr) VM_FUSED_GO(next);
}
#undef VM_FUSED_GO
stop:
    g_VMBranchCounter = count.branches;
    // The chain stopped at the run it was entered at (at once, or coming round to it again): that
    // run's first instruction runs by its own handler, as the run loop would have it run next.
    if (op == context->fused + context->ordinal - 1) return DoPush(word, sp, operand, context);
    context->ordinal = static_cast<int32_t>(op - context->fused);
    context->position = op->position;
    return sp;
}
