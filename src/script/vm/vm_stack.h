// Reading and writing interpreter stack items. Items carry no kind tag and no alignment (a 16-byte
// value may follow a 4-byte integer), so every access copies bytes; the compiler turns the copies
// into plain moves.
#pragma once

#include <cstdint>
#include <cstring>

#include "runtime/values/rvalue.h"

template <typename T> inline T VM_Load(const uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <typename T> inline void VM_Store(uint8_t* at, const T& value) {
    std::memcpy(at, &value, sizeof value);
}

inline RValue VM_LoadValue(const uint8_t* at) {
    return VM_Load<RValue>(at);
}
inline void VM_StoreValue(uint8_t* at, const RValue& value) {
    VM_Store(at, value);
}

inline uint32_t VM_LoadKind(const uint8_t* at) {
    return VM_Load<uint32_t>(at + 12) & RVK_MASK;
}

// Pushes an item: the stack grows towards lower addresses.
template <typename T> inline uint8_t* VM_Push(uint8_t* sp, const T& value) {
    sp -= sizeof value;
    VM_Store(sp, value);
    return sp;
}

inline RValue VM_Undefined() {
    RValue value;
    value.v64 = 0;
    value.flags = 0;
    value.kind = RVK_UNDEFINED;
    return value;
}

inline RValue VM_Number(double x) {
    RValue value;
    value.val = x;
    value.flags = 0;
    value.kind = RVK_NUMBER;
    return value;
}

inline RValue VM_BoolValue(bool x) {
    RValue value;
    value.val = x ? 1.0 : 0.0;
    value.flags = 0;
    value.kind = RVK_BOOL;
    return value;
}

// Applies the release rule to the value stored at the address and leaves it undefined.
inline void VM_ReleaseAt(uint8_t* at) {
    RValue value = VM_LoadValue(at);
    if (RValue_NeedsRelease(value.kind)) RValue_Free(&value);
    VM_StoreValue(at, VM_Undefined());
}
