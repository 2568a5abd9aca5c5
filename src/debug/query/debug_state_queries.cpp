// Command 11: the paused or running state of the game as the debugger shows it.
#include "builtins/ds/ds_tables.h"
#include "debug/debug_wire.h"
#include "debug/query/debug_instance_record.h"
#include "debug/query/debug_queries.h"
#include "debug/query/debug_query_commands.h"
#include "debug/debug_request.h"
#include "debug/query/debug_values.h"
#include "gfx/draw/draw_state.h"
#include "gfx/draw/render_state_manager.h"
#include "gfx/surface/surface.h"
#include "gfx/texture/texture.h"
#include "instance/instances/instance.h"
#include "instance/instances/room_instances.h"
#include "io/buffer/buffer.h"
#include "runtime/registries/code_variable.h"
#include "runtime/gc/gc.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_exec.h"
#include "script/vm/vm_frame.h"

#include <cstring>
#include <vector>

namespace {

// Bits of the request's flags word, freely combined: 9 asks for the instance list (1) and the
// globals (8). A running game answers only those two sections and ignores the other bits.
enum StateFlags : int32_t {
    kInstanceList = 1 << 0,
    kRenderState = 1 << 1,
    kGraphicsResources = 1 << 2,
    kGlobals = 1 << 3,
    kLocals = 1 << 4,
    kSelfInstance = 1 << 5,
    kCallStack = 1 << 6,
};

// Caps the records walked in each context, not in the whole stack: the counter restarts with every
// context.
constexpr int32_t kMaxCallRecords = 100;

// Accepts null, and must hold before an object is cast to CInstance: self and other may also be
// objects of another kind.
bool IsInstance(const QXObjectBase* object) {
    return object != nullptr && object->objectKind == OBJECT_KIND_INSTANCE;
}

// u32 the instance's id, or 0xFFFFFFFF and the object as a value (unset when there is none).
void WriteSelfOrOther(IBuffer* out, QXObjectBase* object) {
    if (IsInstance(object)) {
        Debug_WriteU32(out, static_cast<uint32_t>(static_cast<CInstance*>(object)->id));
        return;
    }
    Debug_WriteU32(out, 0xFFFFFFFFu);
    RValue value;
    // The value only borrows the object: its fields are set directly, with no reference taken, so
    // it is not freed after writing.
    if (object != nullptr) {
        value.obj = object;
        value.flags = 0;
        value.kind = RVK_OBJECT;
    } else {
        RValue_SetUnset(&value);
    }
    Debug_WriteValue(out, &value);
}

// u32 count and the argument values (they may lie unaligned on an interpreter stack).
void WriteArguments(IBuffer* out, const uint8_t* arguments, int32_t count) {
    // Missing arguments become a count of 0 with no values after it, so callers may pass null or a
    // negative count.
    if (arguments == nullptr || count < 0) count = 0;
    Debug_WriteU32(out, static_cast<uint32_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        RValue value;
        // This bitwise copy shares whatever the argument refers to with the stack, which still
        // holds it, so it must not be freed here.
        std::memcpy(&value, arguments + int64_t{i} * sizeof(RValue), sizeof(RValue));
        Debug_WriteValue(out, &value);
    }
}

// Common shape of an outer context and of a call record, so that both are written alike. The
// pointers are borrowed from the interpreter and used only while the entry is written.
struct CallEntry {
    const uint8_t* code;
    int32_t offset;
    QXObjectBase* self;
    QXObjectBase* other;
    const uint8_t* arguments;
    int32_t argumentCount;
    QXObjectBase* locals;
};

void WriteCallEntry(IBuffer* out, const CallEntry& entry) {
    Debug_WriteU64(out, reinterpret_cast<uintptr_t>(entry.code));
    Debug_WriteU32(out, static_cast<uint32_t>(entry.offset));
    WriteSelfOrOther(out, entry.self);
    WriteSelfOrOther(out, entry.other);
    WriteArguments(out, entry.arguments, entry.argumentCount);
    // Passes true where the paused state passes its kLocals bit: the locals of call stack entries
    // do not depend on that flag.
    Debug_WriteObjectSlots(out, entry.locals, true);
}

// Writes the current arguments, then the entries from the innermost outwards. With two call
// records in the current context and one in the context before it, the count is 4: two records,
// the outer context itself, then its record.
void Debug_WriteCallStack(IBuffer* out) {
    WriteArguments(out, g_VMArguments, g_VMArgumentCount);
    const int32_t countAt = Debug_ReserveU32(out);
    uint32_t count = 0;
    for (VMExecContext* context = g_pCurrentExecContext; context != nullptr; context = context->previous) {
        // The current context gets no entry of its own, because Debug_WritePausedState has already
        // written its position, self, other and locals.
        if (context != g_pCurrentExecContext) {
            WriteCallEntry(out, {context->codeWords, context->currentPosition, context->self, context->other,
                                 context->arguments, context->argumentCount, context->locals});
            ++count;
        }
        // The call records of the context, newest first: each keeps its caller's state.
        const VMFrame* frame = context->frame;
        // The walk stops at the context's depth, at a missing frame or at the cap, whichever comes
        // first.
        for (int32_t left = context->depth, written = 0; left > 0 && frame != nullptr && written < kMaxCallRecords;
             --left, ++written) {
            VM_CheckFrame(frame);
            // Ends only this context's records; the outer loop still goes on to the previous
            // context.
            if (frame->savedBuffer == nullptr) break;
            // A negative position means no caller arguments; the null then makes WriteArguments
            // write a count of 0.
            const uint8_t* arguments =
                frame->callerArguments >= 0 ? VM_AddressAt(context, frame->callerArguments) : nullptr;
            WriteCallEntry(out, {frame->savedBuffer->code, frame->savedPosition, frame->savedSelf, frame->savedOther,
                                 arguments, frame->savedArgumentCount, frame->savedLocals});
            ++count;
            frame = VM_FrameAt(context, frame->previousFrame);
        }
    }
    Debug_PatchU32(out, countAt, count);
}

// The count is reserved and patched afterwards, since the filters below decide how many slots are
// written.
void Debug_WriteGlobals(IBuffer* out) {
    const int32_t countAt = Debug_ReserveU32(out);
    uint32_t count = 0;
    Debug_ForEachSetSlot(GC_GetGlobalObject(), [&](int32_t id, RValue* slot) {
        // Ids go out relative to kVariableIdBase, so kVariableIdBase + 5 is sent as 5; lower ids
        // would turn negative and are left out.
        if (id < kVariableIdBase) return;
        // Methods and containers are left out of the globals; a null object is tested first, and
        // is still written as a value.
        if (RValue_GetKind(slot) == RVK_OBJECT && slot->obj != nullptr &&
            (slot->obj->objectKind == OBJECT_KIND_METHOD || slot->obj->objectKind == OBJECT_KIND_CONTAINER))
            return;
        Debug_WriteS32(out, id - kVariableIdBase);
        Debug_WriteValue(out, slot);
        ++count;
    });
    Debug_PatchU32(out, countAt, count);
}

// The map and list tables grow on other threads too, under DsMutex.
void WriteTableSizes(IBuffer* out) {
    // Held until the function returns, so it covers the reading of all the lengths as well as
    // their writing.
    DsMutexLock lock;
    for (int32_t length : {DS_ListTable.length, DS_StackTable.length, DS_MapTable.length, DS_QueueTable.length,
                           DS_PriorityTable.length, DS_GridTable.length})
        Debug_WriteU32(out, static_cast<uint32_t>(length));
}

void WriteInstanceList(IBuffer* out, bool asked) {
    const int32_t countAt = Debug_ReserveU32(out);
    // Leaves just the reserved count word, with no entries after it.
    if (!asked || Room_Current == nullptr) return;
    uint32_t count = 0;
    for (CInstance* instance = Room_Current->active.head; instance != nullptr; instance = instance->roomNext) {
        // The active list can still link instances that are no longer live; skipping them is why
        // the count is patched at the end.
        if (!instance->IsLive()) continue;
        Debug_WriteU32(out, static_cast<uint32_t>(instance->id));
        Debug_WriteU32(out, static_cast<uint32_t>(instance->object_index));
        ++count;
    }
    Debug_PatchU32(out, countAt, count);
}

void WriteRenderState(IBuffer* out) {
    uint32_t states[RenderStateManager::kRenderStates] = {};
    const int written = RenderStateManager::WriteStates(states);
    // The 38 rows are 35 states, the draw colour, the draw alpha and a closing 0. If WriteStates
    // filled 30, rows 30 to 34 are sent as 0, so the row count never varies.
    Debug_WriteU32(out, 38);
    for (int i = 0; i < 35; ++i)
        Debug_WriteU32(out, i < written ? states[i] : 0);
    Debug_WriteU32(out, g_DrawColour);
    Debug_WriteU32(out, static_cast<uint32_t>(g_DrawAlpha));
    Debug_WriteU32(out, 0);
}

// Both counts precede both lists, so the texture ids are gathered first: ids without texture info
// are gaps and are not counted.
void WriteGraphicsResources(IBuffer* out) {
    std::vector<int32_t> textures;
    for (int id = 0; id < GR_Texture_Count(); ++id)
        if (GR_Texture_GetInfo(id) != nullptr) textures.push_back(id);
    // One list serves both the count and the rows, so the two agree.
    const std::vector<CSurface> surfaces = GR_Surface_List();
    Debug_WriteU32(out, static_cast<uint32_t>(textures.size()));
    Debug_WriteU32(out, static_cast<uint32_t>(surfaces.size()));
    for (int32_t id : textures)
        Debug_WriteS32(out, id);
    for (const CSurface& surface : surfaces) {
        Debug_WriteS32(out, surface.id);
        Debug_WriteS32(out, surface.texture);
    }
}

// Writes the queued console text as a counted string; consoles of other threads append to the queue,
// so its text is taken whole under the queue's lock.
void WriteConsoleText(IBuffer* out, const DebugLinkView& link) {
    std::string text;
    // Taking the text removes it from the queue, so each piece is reported once; without a
    // callback an empty string is written.
    if (link.takeConsoleText != nullptr) link.takeConsoleText(&text);
    Debug_WriteCountedString(out, text.c_str());
}

// Writes the text as a counted string and empties it; an empty counted string without one.
void WriteAndEmpty(IBuffer* out, std::string* text) {
    Debug_WriteCountedString(out, text != nullptr ? text->c_str() : "");
    if (text != nullptr) text->clear();
}

// Sections follow in a fixed order, and one that was not asked for still writes a placeholder, so
// the reader can find the next. The code address comes first because it tells whether the
// context's fields follow.
void Debug_WritePausedState(IBuffer* out, int32_t flags, DebugLinkView& link) {
    if (VMExecContext* context = g_pCurrentExecContext) {
        Debug_WriteU64(out, reinterpret_cast<uintptr_t>(context->codeWords));
        Debug_WriteU32(out, static_cast<uint32_t>(context->currentPosition));
        WriteSelfOrOther(out, context->self);
        WriteSelfOrOther(out, context->other);
        Debug_WriteObjectSlots(out, context->locals, (flags & kLocals) != 0);
        // Both the flag and a self that is an instance are needed; a struct as self is answered
        // with 0 and no record.
        if ((flags & kSelfInstance) != 0 && IsInstance(context->self)) {
            Debug_WriteU32(out, 1);
            Debug_WriteInstance(out, static_cast<CInstance*>(context->self), link.firstLocalVariableId);
        } else {
            Debug_WriteU32(out, 0);
        }
        // A call stack opens with its argument count, which may be 0, so 0 could not mark a stack
        // that was not asked for. That count is never negative, which keeps 0xFFFFFFFF free for
        // it.
        if ((flags & kCallStack) != 0) Debug_WriteCallStack(out);
        else Debug_WriteU32(out, 0xFFFFFFFFu);
    } else {
        // All ones stands for no running code: position, self, other, locals, instance and call
        // stack are then left out entirely, and the globals come next.
        Debug_WriteU64(out, ~uint64_t{0});
    }
    if ((flags & kGlobals) != 0) Debug_WriteGlobals(out);
    else Debug_WriteU32(out, 0);
    WriteConsoleText(out, link);
    WriteTableSizes(out);
    WriteInstanceList(out, (flags & kInstanceList) != 0);
    if ((flags & kRenderState) != 0) WriteRenderState(out);
    else Debug_WriteU32(out, 0);
    if ((flags & kGraphicsResources) != 0) {
        WriteGraphicsResources(out);
    } else {
        // Two zeros, matching the texture and surface counts that WriteGraphicsResources opens
        // with.
        Debug_WriteU32(out, 0);
        Debug_WriteU32(out, 0);
    }
    WriteAndEmpty(out, link.lastErrorText);
}

// Writes no execution context, console text or error text; the last two are neither sent nor
// emptied until a paused query.
void Debug_WriteRunningState(IBuffer* out, int32_t flags) {
    if ((flags & kGlobals) != 0) Debug_WriteGlobals(out);
    else Debug_WriteU32(out, 0);
    WriteTableSizes(out);
    WriteInstanceList(out, (flags & kInstanceList) != 0);
}

} // namespace

// The flags are the whole request, so it can fail only before anything is written. The paused word
// leads the reply because it tells the reader which of the two layouts follows.
bool Debug_QueryState(DebugRequest& in, IBuffer* out, DebugLinkView& link) {
    int32_t flags;
    if (!in.S32(&flags)) return false;
    Debug_WriteU32(out, link.paused);
    if (link.paused) {
        Debug_WriteU32(out, link.otherMemory);
        Debug_WriteU64(out, link.poolMemory);
        Debug_WritePausedState(out, flags, link);
    } else {
        Debug_WriteRunningState(out, flags);
    }
    return true;
}
