// The debugger's encodings of script values and objects, appended at a reply buffer's position.
#pragma once

#include <cstdint>

class IBuffer;
class CInstance;
class QXObjectBase;
struct RValue;

// u32 the whole kind word, then the payload of the kind: f64 for numbers and bools, a counted string
// for strings ("<null>" without text), u64 for arrays, pointers, int64 and refs, u64 address and s32
// object kind for objects (0 for a null object), s32 for int32, nothing for the other kinds.
void Debug_WriteValue(IBuffer* out, const RValue* value);

// u32 n, then u32 the number of elements that follow when asked from start, which it answers: a
// negative start sends all n when n is at most 50, none otherwise (and start becomes 0); otherwise
// n - start, at most 50 (none for a start at or past n).
uint32_t Debug_WriteRangeHeader(IBuffer* out, uint32_t n, int32_t* start);

// Writes a u32 placeholder and answers where it lies, for Debug_PatchU32 once the count is known.
int32_t Debug_ReserveU32(IBuffer* out);
void Debug_PatchU32(IBuffer* out, int32_t at, uint32_t value);

// Calls fn(id, slot) for every own slot of the object whose value is set: the dense values (id = index),
// then the slot map's entries.
template <typename Fn> void Debug_ForEachSetSlot(QXObjectBase* object, Fn&& fn);

// u32 n, then for the struct and each object of its prototype chain (skipping objects without slots,
// the global struct, the root container and "[[Method]]" objects) per set slot: a counted string with
// the member's name and the value as read through the struct (undefined values as they stand).
void Debug_WriteStruct(IBuffer* out, QXObjectBase* object);

// u32 n, then per set slot s32 the slot's variable id and the value; u32 0 when not asked or null.
void Debug_WriteObjectSlots(IBuffer* out, QXObjectBase* object, bool asked);

// u32 n, then per set own variable: s32 its id when below firstLocalId, else s32 -1 and a counted
// string with its name; then the value.
void Debug_WriteInstanceVariables(IBuffer* out, CInstance* instance, int32_t firstLocalId);

// The collected object at the address when one lives there (found in the collector's slot table,
// never by reading the address); null otherwise.
QXObjectBase* Debug_FindLiveObject(uint64_t address);

#include "debug/query/debug_values_inl.h"
