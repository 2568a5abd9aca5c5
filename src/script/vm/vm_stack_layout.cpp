/*
 * Works out which items lie on the interpreter stack at one position of a code buffer by following
 * the instructions from an entry point without running them. VM_StackLayoutAt keeps one abstract
 * stack per code word and a work list. For each position taken from the list, Apply changes a copy
 * of that stack inside an Effect and collects the successors with the stacks they receive. Paths
 * that meet must agree on item kinds and sizes. Once the walk settles, the instruction at the
 * wanted position is applied again with its pops only, which separates what it had taken from what
 * remains. Reachable code whose effect cannot be determined makes the whole answer fail, even when
 * it lies after the wanted position.
 */
#include "script/vm/vm_stack_layout.h"

#include <optional>
#include <string_view>
#include <utility>

#include "runtime/registries/code_function.h"
#include "script/code/byte_code.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_stack.h"

namespace {

// An item as the layout follows it: Raw int32 items remember a constant when the code fixes one
// (scopes and `with` targets popped from the stack, the positions handed to the try hook).
struct Item {
    VMItemKind kind;
    // Bytes the item takes on the stack. Pops match on this size, so a wrong one makes the walk
    // fail or shifts the byte counts handed back.
    int32_t size;
    // True only while each path that reached this point agrees on the constant; the merge in
    // VM_StackLayoutAt clears it and does not set it again.
    bool known;
    int32_t constant;
};

using Stack = std::vector<Item>;

constexpr Item kValue{VMItemKind::Value, 16, false, 0};
constexpr Item kString{VMItemKind::String, 8, false, 0};
// A `with` marker takes no bytes, but it is still an entry: Pop and TakeTop refuse to go past it,
// so code cannot reach operands pushed before the `with` until the marker is removed.
constexpr Item kWith{VMItemKind::With, 0, false, 0};

Item Raw(int32_t size) {
    return {VMItemKind::Raw, size, false, 0};
}
Item Int(int32_t value) {
    return {VMItemKind::Raw, 4, true, value};
}

// The item that an instruction's type names (double, float, int32, int64, bool, value, string).
std::optional<Item> TypedItem(uint8_t type) {
    switch (type) {
    case VMT_DOUBLE:
    case VMT_INT64:
        return Raw(8);
    case VMT_FLOAT:
    case VMT_INT32:
    case VMT_BOOL:
        return Raw(4);
    case VMT_VARIABLE:
        return kValue;
    case VMT_STRING:
        return kString;
    default:
        return std::nullopt;
    }
}

bool IsTryHook(int32_t id) {
    // The hook is recognised by its registered name. The null test has to come before the name is
    // read, and an id that the lookup does not find is simply no hook.
    BuiltinFunction* record = nullptr;
    BuiltinFunctionPtr function = nullptr;
    return Function_GetById(id, &record, &function, nullptr) && record != nullptr &&
           std::string_view(record->name) == "@@try_hook@@";
}

// The stack effect of one instruction. Pops come first; with popsOnly the effect stops there (the
// operands an instruction in progress had taken). Failing (ok false) means the effect is not fixed
// by the code; a path that ends (return, or an instruction that always raises) has no successors.
class Effect {
  public:
    Effect(Stack stack, bool popsOnly) : stack(std::move(stack)), m_popsOnly(popsOnly) {}

    Stack stack;
    std::vector<std::pair<int32_t, Stack>> next;
    // Failure is sticky: once this is false, later pops fail and pushes and jumps do nothing, so
    // callers may run several steps and let the walk test it once at the end.
    bool ok = true;

    bool Fail() { return ok = false; }

    bool Pop(int32_t size, Item* out = nullptr) {
        // A size of zero takes nothing and leaves out untouched; it only reports whether the
        // effect still holds.
        if (size == 0) return ok;
        // The size must match exactly but the kind need not: an 8-byte pop accepts a string as
        // well as a raw double. PopValue is the one that insists on a kind.
        if (!ok || stack.empty() || stack.back().kind == VMItemKind::With || stack.back().size != size)
            return Fail();
        if (out != nullptr) *out = stack.back();
        stack.pop_back();
        return true;
    }
    bool PopValue() {
        if (!ok || stack.empty() || stack.back().kind != VMItemKind::Value) return Fail();
        stack.pop_back();
        return true;
    }
    bool PopValues(int32_t count) {
        for (int32_t i = 0; i < count && ok; ++i)
            PopValue();
        return ok;
    }
    // An int32 whose value the code must fix (a scope or a target); false when it does not.
    bool PopConstant(int32_t* value) {
        Item item{};
        if (!Pop(4, &item)) return false;
        // How many further items go depends on this number, so an unknown one leaves the depth of
        // the stack open and the walk has to give up.
        if (!item.known) return Fail();
        *value = item.constant;
        return true;
    }
    bool PopTyped(uint8_t type) {
        const std::optional<Item> item = TypedItem(type);
        return item ? Pop(item->size) : ok;
    }
    // Takes the top items that fill exactly bytes, top first.
    bool TakeTop(int32_t bytes, Stack* group) {
        while (ok && bytes > 0) {
            // Items are not split. Asking for 8 bytes with an int32 above a value takes the 4
            // bytes, then fails because the value's 16 exceed the 4 still wanted.
            if (stack.empty() || stack.back().kind == VMItemKind::With || stack.back().size > bytes)
                return Fail();
            bytes -= stack.back().size;
            group->push_back(stack.back());
            stack.pop_back();
        }
        return ok;
    }
    void PutBack(const Stack& group) {
        // The group was collected top first, so it is pushed back in reverse to regain its order
        // on the stack.
        for (auto it = group.rbegin(); it != group.rend(); ++it)
            stack.push_back(*it);
    }
    // Whether the pushes are to be followed.
    bool Pushing() const { return ok && !m_popsOnly; }
    void Push(const Item& item) {
        if (Pushing()) stack.push_back(item);
    }
    void Goto(int32_t position) {
        // The successor gets a copy of the stack as it is now, so a pop or push made after this
        // call is not seen by it.
        if (Pushing()) next.emplace_back(position, stack);
    }
    // The values that a stack object or container scope pops.
    bool ScopeValues(int32_t scope) {
        // One value names the object itself; the container form needs two values. Other scopes
        // take nothing more from the stack.
        if (scope == VMSCOPE_STACK_OBJECT) return PopValue();
        if (scope == VMSCOPE_STACK_CONTAINER) return PopValues(2);
        return ok;
    }

  private:
    bool m_popsOnly;
};

void Push(Effect& e, uint32_t word, const uint8_t* operand) {
    const uint8_t type = VM_Type1(word);
    if ((VM_Opcode(word) & VMOP_HAS_OPERAND) == 0) {
        // Without an operand the immediate is the scope, and what that scope needs is popped
        // before the result goes on.
        if (type == VMT_VARIABLE && e.ScopeValues(VM_Immediate(word))) e.Push(kValue);
        if (type == VMT_IMMEDIATE) e.Push(Int(VM_Immediate(word)));
        return;
    }
    switch (type) {
    case VMT_INT32:
        e.Push(Int(VM_Load<int32_t>(operand)));
        return;
    case VMT_DEBUG_STRING:
        e.Push(kString);
        return;
    case VMT_IMMEDIATE:
        e.Push(Int(VM_Immediate(word)));
        return;
    case VMT_VARIABLE: {
        const VMVariableRef ref{VM_Load<uint32_t>(operand)};
        int32_t scope = VM_Immediate(word);
        // The index lies above the scope, and the scope above the object or container values, so
        // the pops must keep this order.
        if (ref.PushPopsIndex()) e.Pop(4);
        if (!ref.ScopeFromImmediate())
            e.PopConstant(&scope);
        else if (ref.ScopeIsInstanceId())
            scope += VMSCOPE_INSTANCE_ID_BASE;
        if (e.ScopeValues(scope)) e.Push(kValue);
        return;
    }
    default:
        if (const std::optional<Item> item = TypedItem(type)) e.Push(*item);
    }
}

// False when the instruction always raises (no successor).
bool Store(Effect& e, uint32_t word, const uint8_t* operand) {
    const uint8_t type1 = VM_Type1(word);
    if (type1 == VMT_IMMEDIATE) {
        // The swap form: the top item moves below the m bytes above it, then k bytes go.
        const int32_t size = VM_StackItemSize(VM_Type2(word));
        const int32_t m = static_cast<int8_t>(word & 0xFF) * 4;
        const int32_t k = static_cast<int8_t>((word >> 8) & 0xFF) * 4;
        // Rearranging is no pop: with popsOnly the items stay listed as they lie and none counts
        // as taken.
        if (!e.Pushing()) return true;
        if (m < 0 || k < 0) return e.Fail();
        Stack top, middle, dropped;
        if (!e.TakeTop(size, &top) || !e.TakeTop(m, &middle)) return false;
        // Putting the top group back first sinks it below the middle one. With a 16-byte top over
        // an int32 and m = 4, the int32 ends on top; k bytes are then dropped from that new top.
        e.PutBack(top);
        e.PutBack(middle);
        return e.TakeTop(k, &dropped);
    }
    if (type1 != VMT_INT32 && type1 != VMT_VARIABLE) return false;
    const bool hasReference = (VM_Opcode(word) & VMOP_HAS_OPERAND) != 0;
    const VMVariableRef ref{hasReference ? VM_Load<uint32_t>(operand) : 0xA0000000u};
    const uint8_t type2 = VM_Type2(word);
    int32_t scope = VM_Immediate(word);
    // Pops the index, then the scope, then the scope's values. It writes the popped scope into the
    // captured variable, which the test for a removed local or argument reads afterwards.
    const auto target = [&] {
        if (hasReference && ref.PopPopsIndex()) e.Pop(4);
        if (hasReference && !ref.ScopeFromImmediate())
            e.PopConstant(&scope);
        else if (hasReference && ref.ScopeIsInstanceId())
            scope += VMSCOPE_INSTANCE_ID_BASE;
        e.ScopeValues(scope);
    };
    // Undefined and delete have no operand on the stack. A false answer is not a failure of the
    // layout: the instruction raises, so the path ends there.
    const auto value = [&] {
        if (type2 == VMT_UNDEFINED || type2 == VMT_DELETE) return true;
        if (type2 == VMT_FLOAT || !TypedItem(type2)) return false;
        e.PopTyped(type2);
        return true;
    };
    const bool remove = type2 == VMT_DELETE;
    if (remove && type1 != VMT_VARIABLE) return false;
    // The first type decides which operand lies on top: for a variable the target is above the
    // stored value, for an int32 the value is above the target.
    if (type1 == VMT_VARIABLE) {
        target();
        if (!value()) return false;
    } else {
        if (!value()) return false;
        target();
    }
    // Removing a local or an argument leaves a 4-byte result. The test has to follow target(),
    // since only then is a scope taken from the stack known.
    if (remove && (scope == VMSCOPE_ARGUMENT || scope == VMSCOPE_LOCAL)) e.Push(Raw(4));
    return true;
}

void Duplicate(Effect& e, uint32_t word) {
    if (!e.Pushing()) return;
    const uint8_t type = VM_Type1(word);
    const uint32_t immediate = word & 0xFFFF;
    if ((immediate & 0x8000) == 0) {
        if (((word >> 16) & 0xFF) >= 7) return;
        // The immediate holds the count less one: 0 copies one item of the type, and 1 with a
        // 4-byte type copies 8 bytes.
        const int32_t size = (static_cast<int32_t>(immediate & 0x7FFF) + 1) * VM_StackItemSize(type);
        Stack group;
        if (!e.TakeTop(size, &group)) return;
        Stack copies;
        // The copies are built top first like the group, so both go back through PutBack in the
        // same order. Copying by value or string type demands items of that kind, since such a
        // copy is listed as one in its own right.
        for (const Item& item : group) {
            if (type == VMT_VARIABLE || type == VMT_STRING) {
                const VMItemKind wanted = type == VMT_VARIABLE ? VMItemKind::Value : VMItemKind::String;
                if (item.kind != wanted) {
                    e.Fail();
                    return;
                }
                copies.push_back(item);
            } else {
                // Raw copies alias what they copy: nothing of theirs is counted.
                copies.push_back(item.kind == VMItemKind::Raw ? item : Raw(item.size));
            }
        }
        e.PutBack(group);
        e.PutBack(copies);
        return;
    }
    int32_t unit = 0;
    if (type == VMT_INT32) unit = 4;
    if (type == VMT_VARIABLE) unit = 16;
    if (unit == 0) return; // raises
    Stack upper, lower;
    // This form exchanges two adjacent blocks and creates nothing. For int32 items, immediate
    // 0x8801 gives one unit above and one below, so a, b with b on top becomes b, a with a on top.
    if (!e.TakeTop(static_cast<int32_t>(immediate & 0x7FF) * unit, &upper) ||
        !e.TakeTop(static_cast<int32_t>((immediate >> 11) & 0xF) * unit, &lower))
        return;
    e.PutBack(upper);
    e.PutBack(lower);
}

void Convert(Effect& e, uint32_t word) {
    const uint8_t from = VM_Type1(word);
    if ((word & 0x300) != 0) {
        // Either of these two bits replaces the plain conversion by a test form: with 0x100 the
        // result is a raw 4-byte item, otherwise a value. A constant does not survive it.
        if (e.PopTyped(from)) e.Push((word & 0x100) != 0 ? Raw(4) : kValue);
        return;
    }
    Item source{};
    const std::optional<Item> typed = TypedItem(from);
    if (typed && !e.Pop(typed->size, &source)) return;
    const std::optional<Item> made = TypedItem(VM_Type2(word));
    if (!made) {
        e.Fail();
        return;
    }
    Item result = *made;
    // An int32 keeps its constant through conversion (the try hook's positions arrive as values).
    if (typed && from == VMT_INT32 && source.known) {
        // Without this, the positions given to the try hook would be unknown by the time Call
        // looks at them, and the handler they name would not be followed.
        result.known = true;
        result.constant = source.constant;
    }
    e.Push(result);
}

void Binary(Effect& e, uint32_t word) {
    const uint8_t slot = VM_Slot(word);
    const uint8_t right = VM_Type1(word);
    const uint8_t left = VM_Type2(word);
    // The right operand was pushed last and is popped first. When the types differ in size, the
    // other order would fail.
    if (!e.PopTyped(right) || !e.PopTyped(left)) return;
    if (slot == (VMOP_SET & 0x1F)) {
        e.Push(Raw(4));
        return;
    }
    if (right == VMT_VARIABLE || left == VMT_VARIABLE) {
        e.Push(kValue);
        return;
    }
    // Typed pairs: the numeric forms of add, sub and mul (the others are left unknown).
    const int pair = left << 4 | right;
    const bool arithmetic =
        slot == (VMOP_ADD & 0x1F) || slot == (VMOP_SUB & 0x1F) || slot == (VMOP_MUL & 0x1F);
    if (!arithmetic || ((word >> 8) & 0xF) != 0) {
        e.Fail();
        return;
    }
    if (pair == 0x22)
        e.Push(Raw(4));
    else if (pair == 0x00 || pair == 0x02 || pair == 0x03 || pair == 0x20 || pair == 0x30 || pair == 0x23 ||
             pair == 0x32 || pair == 0x33)
        e.Push(Raw(8));
    else
        e.Fail();
}

void Unary(Effect& e, uint32_t word) {
    const uint8_t type = VM_Type1(word);
    const uint32_t mode = (word >> 8) & 0xF;
    const bool isNot = VM_Slot(word) == (VMOP_NOT & 0x1F);
    if (mode == 1 || mode == 2) {
        if (e.PopTyped(type)) e.Push(isNot && mode == 1 ? Raw(4) : kValue);
        return;
    }
    // In place: a typed string becomes a double.
    const std::optional<Item> item = TypedItem(type);
    if (!item || !e.PopTyped(type)) return;
    // The pushed item is new and has no constant, so an int32 changed in place can no longer serve
    // as a scope or a `with` target.
    e.Push(type == VMT_STRING ? Raw(8) : type == VMT_VARIABLE ? kValue : Raw(item->size));
}

void Call(Effect& e, uint32_t word, const uint8_t* operand, int32_t after) {
    const int32_t argc = static_cast<uint16_t>(VM_Immediate(word));
    if (VM_Opcode(word) == VMOP_CALLV && VM_Type1(word) == VMT_VARIABLE) {
        if (e.PopValues(argc + 2)) e.Push(kValue);
        return;
    }
    if (VM_Type1(word) != VMT_INT32 || (VM_Opcode(word) & VMOP_HAS_OPERAND) == 0) return; // raises
    const int32_t id = VM_Load<int32_t>(operand);
    Item catchAt{}, finallyAt{};
    // The arguments must be looked at before they are popped: the catch position is on top and the
    // finally position just below it.
    const bool hook = argc == 2 && !e.stack.empty() && IsTryHook(id);
    if (hook) {
        if (e.stack.back().kind != VMItemKind::Value) {
            e.Fail();
            return;
        }
        catchAt = e.stack.back();
        finallyAt = e.stack.size() > 1 ? e.stack[e.stack.size() - 2] : Item{};
    }
    if (!e.PopValues(argc)) return;
    e.Push(kValue);
    // This successor is recorded after the result is pushed, and so is the handler's, so both
    // start with one value in place of the arguments.
    e.Goto(after);
    // A handler resumes with the thrown value where the hook's result lies.
    if (hook && catchAt.known && catchAt.constant >= 0)
        e.Goto(catchAt.constant);
    else if (hook && finallyAt.known && finallyAt.constant >= 0)
        e.Goto(finallyAt.constant);
}

// False when the operation always raises.
bool Break(Effect& e, uint32_t word) {
    switch (VM_Immediate(word)) {
    case VMBREAK_CHKINDEX:
    case VMBREAK_SETSTATIC:
    case VMBREAK_SAVEAREF:
    case VMBREAK_RESTOREAREF:
        return true;
    case VMBREAK_PUSHAF:
    case VMBREAK_PUSHAC:
        if (e.Pop(4) && e.PopValue()) e.Push(kValue);
        return true;
    case VMBREAK_POPAF:
        if (e.Pop(4)) e.PopValues(2);
        return true;
    case VMBREAK_SETOWNER:
        e.Pop(4);
        return true;
    case VMBREAK_ISSTATICOK:
    case VMBREAK_ISNULLISH:
        e.Push(Raw(4));
        return true;
    // Unlike an operation that raises, this sets the failure flag, so the layout is refused
    // instead of the path merely ending.
    case VMBREAK_BREAKPOINT:
        // A patched word hides the instruction it stands for.
        return e.Fail();
    default:
        return false;
    }
}

// The effect of the instruction at position; successors in e.next (-1: the fall-through).
void Apply(Effect& e, const uint8_t* code, int32_t position) {
    const uint32_t word = VM_Load<uint32_t>(code + position);
    const uint8_t* operand = code + position + 4;
    // This and the jump target are byte positions from the start of the code. Branch offsets count
    // 4-byte words from the branch itself, so an offset of -3 at position 40 leads to 28.
    const int32_t after = position + 4 + VM_InstructionOperandSize(word);
    const int32_t jump = position + VM_BranchOffset(word) * 4;
    const uint8_t slot = VM_Slot(word);
    const uint8_t type = VM_Type1(word);
    switch (slot) {
    case 0:
        Push(e, word, operand);
        break;
    case 1:
    case 2:
    case 3:
        e.Push(kValue);
        break;
    case 4:
        e.Push(Int(VM_Immediate(word)));
        break;
    case 5:
        // A false return covers both an instruction that raises and a failed effect; ok tells them
        // apart. Either way no successor is recorded.
        if (!Store(e, word, operand)) return;
        break;
    case 6:
        Duplicate(e, word);
        break;
    case 7:
        Convert(e, word);
        break;
    case 17:
    case 18:
        Unary(e, word);
        break;
    case 22:
        e.Goto(jump);
        return;
    case 23:
    case 24:
        // The condition is popped first, so both ways out carry the same stack without it.
        if (e.Pop(4)) {
            e.Goto(after);
            e.Goto(jump);
        }
        return;
    case 25:
        Call(e, word, operand, after);
        return;
    case 26:
        if ((word & 0x800000) != 0) {
            e.PopValue();
        } else {
            int32_t target = 0;
            // The target decides whether an object lies below it, so it must be a constant of the
            // code.
            if (e.PopConstant(&target) && target == VMSCOPE_STACK_OBJECT) e.PopValue();
        }
        // The marker is pushed before both successors are recorded, because the jump target as
        // well as the body must find it on top.
        e.Push(kWith);
        e.Goto(after);
        e.Goto(jump);
        return;
    case 27:
        if (!e.Pushing()) return;
        if (e.stack.empty() || e.stack.back().kind != VMItemKind::With) {
            e.Fail();
            return;
        }
        // The way back into the body still has the marker, so it is recorded before the pop. The
        // form with 0xF0 in this byte has no way back and only removes the marker.
        if (((word >> 16) & 0xFF) != 0xF0) e.Goto(jump);
        e.stack.pop_back();
        e.Goto(after);
        return;
    case 28:
    case 29:
        // No successor is recorded here, so whatever is still on the stack is not followed
        // further.
        return;
    case 31:
        if (VM_Opcode(word) == VMOP_BREAK) {
            if (!Break(e, word)) return;
            break;
        }
        [[fallthrough]];
    case 30:
        // Types that put no item on the stack are left out and pop nothing.
        if (type == VMT_VARIABLE || type == VMT_STRING || type <= VMT_BOOL) e.PopTyped(type);
        break;
    default:
        Binary(e, word); // mul to shr, and set
        break;
    }
    e.Goto(after);
}

} // namespace

bool VM_StackLayoutAt(const VMBuffer* buffer, int32_t entry, int32_t position, bool afterCall,
                      std::vector<VMStackItem>* items, int32_t* taken) {
    if (buffer == nullptr || buffer->code == nullptr || buffer->positionMap == nullptr) return false;
    const uint8_t* code = buffer->code;
    const int32_t size = buffer->size;
    const auto starts = [&](int32_t at) {
        // The position map has one entry per 4-byte word, and a negative entry marks a word where
        // no instruction begins. The range tests come first so that the map is not read outside
        // the code.
        return at >= 0 && at < size && at % 4 == 0 && buffer->positionMap[at / 4] >= 0;
    };
    if (!starts(entry)) return false;
    if (afterCall) {
        // The instruction that ends at position: the nearest start before it whose length reaches it.
        int32_t at = position - 4;
        // For position 40 after an 8-byte call, word 36 is the operand and no start; word 32 is a
        // start and 32 + 4 + 4 reaches 40, so the layout is taken at 32. A match more than 12
        // bytes back is refused.
        while (at >= 0 && !(starts(at) && at + 4 + VM_InstructionOperandSize(VM_Load<uint32_t>(code + at)) ==
                                              position))
            at -= 4;
        if (at < 0 || position - at > 12) return false;
        position = at;
    }
    if (!starts(position)) return false;

    std::vector<std::optional<Stack>> states(static_cast<size_t>(size / 4));
    std::vector<int32_t> work{entry};
    // The walk assumes an empty stack at the entry, so the items found are those pushed since
    // then.
    states[static_cast<size_t>(entry / 4)] = Stack{};
    // Each position's stack only loses constants after it is first reached: the walk is bounded.
    int64_t budget = int64_t{size} * 8 + 1024;
    while (!work.empty()) {
        if (--budget < 0) return false;
        const int32_t at = work.back();
        work.pop_back();
        // The effect works on a copy: the stored state must remain the stack before the
        // instruction, for later merges and for the final answer.
        Effect e(*states[static_cast<size_t>(at / 4)], false);
        Apply(e, code, at);
        if (!e.ok) return false;
        for (auto& [to, stack] : e.next) {
            if (to == size) continue; // running off the end returns
            // A branch into the middle of an instruction or outside the code gives no usable
            // layout.
            if (!starts(to)) return false;
            std::optional<Stack>& known = states[static_cast<size_t>(to / 4)];
            if (!known) {
                known = std::move(stack);
                work.push_back(to);
                continue;
            }
            if (known->size() != stack.size()) return false;
            bool changed = false;
            for (size_t i = 0; i < stack.size(); ++i) {
                Item& mine = (*known)[i];
                const Item& theirs = stack[i];
                if (mine.kind != theirs.kind || mine.size != theirs.size) return false;
                // Constants that differ are dropped: 1 on one path and 2 on the other leave a
                // 4-byte item of unknown value. An item already unknown stays so and causes no new
                // visit.
                if (mine.known && (!theirs.known || mine.constant != theirs.constant)) {
                    mine.known = false;
                    changed = true;
                }
            }
            // Successors were computed with the constant that has just been lost, so the position
            // is walked again. It may now fail where it passed before, for example when that
            // constant was a scope.
            if (changed) work.push_back(to);
        }
    }
    const std::optional<Stack>& there = states[static_cast<size_t>(position / 4)];
    // No path from the entry reaches the position, so nothing is known of its stack.
    if (!there) return false;
    Effect operands(*there, true);
    Apply(operands, code, position);
    if (!operands.ok) return false;
    // The outputs are written only from here on; each earlier false return leaves the caller's
    // list and count untouched.
    items->clear();
    *taken = 0;
    // The full depth less what remains gives the bytes taken. With two values and an int32, 36
    // bytes, an instruction that takes the int32 and one value leaves 16, so the count is 20.
    for (const Item& item : *there)
        *taken += item.size;
    // Items are listed from the bottom of the stack up, and `with` markers are among them with
    // size 0.
    for (const Item& item : operands.stack) {
        items->push_back({item.kind, item.size});
        *taken -= item.size;
    }
    return true;
}
