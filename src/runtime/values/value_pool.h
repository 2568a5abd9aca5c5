// The value pool: the 16-byte RValue slots of object slot maps, carved from megabyte blocks instead
// of one memory-manager call per property. Slots returned by freed objects are handed out first.
// Main thread only; the collector thread returns slots through its release chain. The free counts
// (ValuePool_BytesUsed) may be read on any thread.
#pragma once

#include <cstdint>

struct RValue;

// A fresh slot: unset kind, null payload, flags 0. Never null: when no block can be carved (the
// out-of-memory report having returned), the process ends with a message.
RValue* ValuePool_Alloc();
// Takes a slot back onto the returned list.
void ValuePool_Return(RValue* slot);
// Prepends a chain of slots linked through their first eight bytes (head .. tail) to the returned list.
void ValuePool_ReturnChain(RValue* head, RValue* tail, int64_t count);
// 16 times the number of free slots held, carved and returned.
int64_t ValuePool_BytesUsed();

// Links a returned slot to the next one (the chain's format).
inline RValue*& ValuePool_Link(RValue* slot) {
    return *reinterpret_cast<RValue**>(slot);
}
