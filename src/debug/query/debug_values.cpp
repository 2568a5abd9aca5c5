/*
 * Encodes script values, structs and instances into a debugger reply, appending at the buffer's
 * position. The three slot writers share one pattern: they reserve a count word, walk the set
 * slots while counting, then patch the total in, because the number of set slots is known only
 * after the walk. The struct writer asks the object for its members, so script getters can run
 * during a query; the other two writers send the stored slot contents directly.
 */
#include "debug/query/debug_values.h"

#include "debug/debug_wire.h"
#include "instance/instances/instance.h"
#include "io/buffer/buffer.h"
#include "runtime/errors/kvl_exception.h"
#include "runtime/registries/code_variable.h"
#include "runtime/gc/gc.h"
#include "runtime/values/object_container.h"

#include <cstring>

// The payload is chosen by RValue_GetKind while the kind word goes out whole, so a reader has to
// reduce the word the same way before it knows how many bytes follow.
void Debug_WriteValue(IBuffer* out, const RValue* value) {
    Debug_WriteU32(out, value->kind);
    switch (RValue_GetKind(value)) {
    case RVK_NUMBER:
    case RVK_BOOL:
        Debug_WriteF64(out, value->val);
        break;
    case RVK_STRING:
        Debug_WriteCountedString(out, value->str != nullptr ? value->str->text : nullptr);
        break;
    case RVK_ARRAY:
    case RVK_PTR:
    case RVK_INT64:
    case RVK_REF:
        Debug_WriteU64(out, static_cast<uint64_t>(value->v64));
        break;
    case RVK_OBJECT:
        Debug_WriteU64(out, reinterpret_cast<uintptr_t>(value->obj));
        Debug_WriteS32(out, value->obj != nullptr ? value->obj->objectKind : 0);
        break;
    case RVK_INT32:
        Debug_WriteS32(out, value->v32);
        break;
    default:
        break;
    }
}

uint32_t Debug_WriteRangeHeader(IBuffer* out, uint32_t n, int32_t* start) {
    constexpr uint32_t kPage = 50;
    uint32_t following;
    if (*start < 0) {
        *start = 0;
        // With n = 120 and start = -1 this sends nothing but the total; asking again from 0 gives
        // 50 elements, and from 100 the last 20.
        following = n <= kPage ? n : 0;
    } else {
        const uint32_t from = static_cast<uint32_t>(*start);
        // The test against n comes before the subtraction, which is unsigned and would wrap for a
        // start past the end.
        following = from >= n ? 0 : (n - from <= kPage ? n - from : kPage);
    }
    Debug_WriteU32(out, n);
    Debug_WriteU32(out, following);
    return following;
}

int32_t Debug_ReserveU32(IBuffer* out) {
    const int32_t at = out->position;
    Debug_WriteU32(out, 0);
    return at;
}

void Debug_PatchU32(IBuffer* out, int32_t at, uint32_t value) {
    // The sum is made in 64 bits so that a large offset cannot overflow; a patch that does not fit
    // is dropped, and memcpy copes with an unaligned offset.
    if (at >= 0 && int64_t{at} + 4 <= out->size) std::memcpy(out->data + at, &value, sizeof(value));
}

namespace {

// The member as read through the object (an accessor answers through its getter); the slot itself when
// the getter raises a script error: a query never unwinds into the link.
const RValue* ReadThrough(QXObjectBase* object, int32_t id, const RValue* slot) {
    try {
        return object->GetSlot(id);
    } catch (const QXKVLException&) {
        return slot;
    }
}

} // namespace

void Debug_WriteStruct(IBuffer* out, QXObjectBase* object) {
    const int32_t countAt = Debug_ReserveU32(out);
    uint32_t count = 0;
    QXObjectBase* const global = GC_GetGlobalObject();
    QXObjectBase* const root = GC_GetRootContainer();
    for (QXObjectBase* link = object; link != nullptr; link = link->prototype) {
        // Skipped links use continue rather than break, so the prototypes behind them are still
        // visited.
        if (link == global || link == root) continue;
        if (link->className != nullptr && std::strcmp(link->className, "[[Method]]") == 0) continue;
        Debug_ForEachSetSlot(link, [&](int32_t id, RValue* slot) {
            Debug_WriteCountedString(out, Code_Variable_GetName(id));
            // The read starts at the original object, not at the link that holds the slot. A
            // member set on two links is therefore written and counted twice.
            Debug_WriteValue(out, RValue_GetKind(slot) == RVK_UNDEFINED ? slot : ReadThrough(object, id, slot));
            ++count;
        });
    }
    Debug_PatchU32(out, countAt, count);
}

void Debug_WriteObjectSlots(IBuffer* out, QXObjectBase* object, bool asked) {
    const int32_t countAt = Debug_ReserveU32(out);
    // The placeholder's zero stands as the complete answer here.
    if (!asked) return;
    uint32_t count = 0;
    Debug_ForEachSetSlot(object, [&](int32_t id, RValue* slot) {
        Debug_WriteS32(out, id);
        Debug_WriteValue(out, slot);
        ++count;
    });
    Debug_PatchU32(out, countAt, count);
}

void Debug_WriteInstanceVariables(IBuffer* out, CInstance* instance, int32_t firstLocalId) {
    const int32_t countAt = Debug_ReserveU32(out);
    uint32_t count = 0;
    Debug_ForEachSetSlot(instance, [&](int32_t id, RValue* slot) {
        if (id < firstLocalId) {
            Debug_WriteS32(out, id);
        } else {
            // The -1 tells the reader that a name follows: with firstLocalId 100, id 99 goes out
            // as 99, and id 100 as -1 and its name.
            Debug_WriteS32(out, -1);
            Debug_WriteCountedString(out, Code_Variable_GetName(id));
        }
        Debug_WriteValue(out, slot);
        ++count;
    });
    Debug_PatchU32(out, countAt, count);
}

QXObjectBase* Debug_FindLiveObject(uint64_t address) {
    return GC_FindObject(reinterpret_cast<const void*>(static_cast<uintptr_t>(address)));
}
