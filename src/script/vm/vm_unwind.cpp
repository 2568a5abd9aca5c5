#include "script/vm/vm_unwind.h"

#include <vector>

#include "base/memory/memory_manager.h"
#include "runtime/values/ref_string.h"
#include "script/code/code.h"
#include "script/vm/vm_exec.h"
#include "script/vm/vm_frame.h"
#include "script/vm/vm_stack.h"
#include "script/vm/vm_stack_layout.h"

namespace {

// The top word of a `with` state in its array form (vm_control.cpp).
constexpr uintptr_t kArrayState = ~uintptr_t{0};
constexpr int32_t kWord = 8;

// Bytes of the `with` state whose top word lies at: the visiting words (3 for the array form, 1 for
// the end mark alone, 2 while a second instance waits) and the saved self and other.
int32_t WithSize(const uint8_t* at) {
    const uintptr_t top = VM_Load<uintptr_t>(at);
    const int32_t visiting = top == kArrayState ? 3 : top == 0 ? 1 : 2;
    return (visiting + 2) * kWord;
}

struct Placed {
    VMItemKind kind;
    uint8_t* at;
};

// Releases the items (lowest first) that fill [low, high) exactly, those below keep only; nothing
// when they do not fill it or keep falls inside an item.
void Release(const std::vector<VMStackItem>& items, uint8_t* low, uint8_t* high, const uint8_t* keep) {
    if (keep != nullptr && low >= keep) return;
    std::vector<Placed> placed;
    uint8_t* at = low;
    bool keepFound = keep == nullptr;
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (at == keep) keepFound = true;
        if (high - at < (it->kind == VMItemKind::With ? kWord : it->size)) return;
        const int32_t size = it->kind == VMItemKind::With ? WithSize(at) : it->size;
        placed.push_back({it->kind, at});
        at += size;
        if (at > high) return;
    }
    if (at != high || !(keepFound || at == keep)) return;
    for (const Placed& item : placed) {
        if (keep != nullptr && item.at >= keep) break;
        switch (item.kind) {
        case VMItemKind::String:
            RefCountedString_Release(VM_Load<RefCountedString*>(item.at));
            VM_Store(item.at, static_cast<RefCountedString*>(nullptr));
            break;
        case VMItemKind::Value:
            VM_ReleaseAt(item.at);
            break;
        case VMItemKind::With:
            if (VM_Load<uintptr_t>(item.at) == kArrayState) {
                MemoryManager_Free(VM_Load<void*>(item.at + 2 * kWord));
                VM_Store(item.at, uintptr_t{0});
            }
            break;
        case VMItemKind::Raw:
            break;
        }
    }
}

int32_t EntryOf(const VMExecContext* context) {
    return context->code != nullptr ? static_cast<int32_t>(context->code->scriptFlag) : 0;
}

uint8_t* FrameBase(const VMExecContext* context) {
    return reinterpret_cast<uint8_t*>(context->frame);
}

// The end of the innermost frame's abandoned items and their layout; null when not known.
uint8_t* InnermostEnd(const VMExecContext* context, std::vector<VMStackItem>* items) {
    int32_t taken = 0;
    if (context->callTop != -1) {
        if (!VM_StackLayoutAt(context->buffer, EntryOf(context), context->currentPosition, false, items, &taken))
            return nullptr;
        return VM_AddressAt(context, context->callTop);
    }
    if (context->faultTop == 0 ||
        !VM_StackLayoutAt(context->buffer, EntryOf(context), context->currentPosition, false, items, &taken))
        return nullptr;
    return VM_AddressAt(context, context->faultTop) + taken;
}

// Runs a step of the unwinding, which runs while an error leaves the invocation (in its destructor
// too) and so must not raise: a step whose lists cannot have their memory (the refusal reported, or
// raised by the report's handler) is left undone, and the items it would have released stay as they are.
template <typename Step> void Unraised(Step&& step) {
    try {
        step();
    } catch (...) {
    }
}

} // namespace

void VM_NoteFault(VMExecContext* context, const uint8_t* sp) {
    // A handler that grew the stack before it raised left sp in the old block: its end is lost.
    const bool inBlock = sp >= context->stackBlock && sp <= context->stackBlock + context->stackSize;
    context->faultTop = inBlock ? VM_DistanceFromTop(context, sp) : 0;
}

void VM_UnwindFrames(VMExecContext* context, int32_t pops, const uint8_t* keep) {
    std::vector<VMStackItem> items;
    // While reads and calls through missing targets are lenient, a call of something not callable
    // takes only the callee: the stack no longer follows the code, and nothing is released.
    uint8_t* end = nullptr;
    if (!g_VMLenient) Unraised([&] { end = InnermostEnd(context, &items); });
    for (; pops > 0; --pops) {
        if (end != nullptr) Unraised([&] { Release(items, end, FrameBase(context), nullptr); });
        end = VM_PopFrame(context);
        int32_t taken = 0;
        bool known = false;
        if (!g_VMLenient)
            Unraised([&] {
                known = VM_StackLayoutAt(context->buffer, EntryOf(context), context->position, true, &items, &taken);
            });
        if (!known) end = nullptr;
    }
    if (end != nullptr) Unraised([&] { Release(items, end, FrameBase(context), keep); });
    context->faultTop = 0;
}
