// CObjectEventTable: an object's events keyed by (type << 32 | subtype).
//
// Several tables may hold the same CEvent (inherited events); the table never owns its events, the
// object whose index is the event's ownerObject does.
#pragma once

#include "base/containers/hash.h"

#include <cstdint>

class CEvent;

struct CObjectEventKey {
    static uint32_t Hash(int64_t key) {
        const uint64_t mixed = static_cast<uint64_t>(key) * 0x9E3779B97F4A7C55ull;
        const uint32_t hash = (static_cast<uint32_t>(mixed >> 32) + 1u) & 0x7FFFFFFFu;
        return hash != 0 ? hash : 1u; // 0 marks an empty entry
    }
    static bool Equal(int64_t a, int64_t b) { return a == b; }
};

inline int64_t Event_Key(int32_t type, int32_t subtype) {
    return (static_cast<int64_t>(type) << 32) | static_cast<uint32_t>(subtype);
}
inline int32_t Event_KeyType(int64_t key) {
    return static_cast<int32_t>(key >> 32);
}
inline int32_t Event_KeySubtype(int64_t key) {
    return static_cast<int32_t>(key & 0xFFFFFFFF);
}

class CObjectEventTable : public CHash<int64_t, CEvent*, CObjectEventKey> {
  public:
    // A table without its block refuses every insert, which the callers answer.
    CObjectEventTable() { (void)Init(8); }
    CEvent* Get(int32_t type, int32_t subtype) const {
        const Element* element = Find(Event_Key(type, subtype));
        return element ? element->value : nullptr;
    }
    bool Has(int32_t type, int32_t subtype) const { return Find(Event_Key(type, subtype)) != nullptr; }
};
