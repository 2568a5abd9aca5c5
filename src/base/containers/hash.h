// CHash: the engine's open-addressing hash map, one template for every key kind.
//
// Layout: a power-of-two block of entries {value, key, stored hash}; a stored hash of 0 marks an empty
// entry, so every key hash is a non-zero 31-bit number. Entries are placed robin-hood style: walking
// forward from any home index, an entry never sits further from its own home than the entry it pushed
// on, so a find stops at the first empty entry or the first entry that is closer to its home than the
// steps taken. Removal shifts the rest of the chain back instead of leaving tombstones.
//
// The map doubles when an insert finds the count above 0.6 of the capacity; it never shrinks (owners
// rehash sparse maps themselves). Keys match on stored hash and key equality. The block comes from the
// memory manager. Not thread-safe: owners lock around it.
#pragma once

#include "base/containers/hash_fwd.h"
#include "base/memory/memory_manager.h"

#include <cstdint>
#include <utility>

// Integer keys: Fibonacci hashing in 32-bit unsigned arithmetic.
inline uint32_t CHash_HashKey(int32_t key) {
    const uint32_t hash = (static_cast<uint32_t>(key) * 0x9E3779B1u + 1u) & 0x7FFFFFFFu;
    // The + 1 does not keep the masked hash off zero (key 0x7174D0AF lands there); 0 means "empty".
    return hash != 0 ? hash : 1u;
}

// Pointer keys: objects are at least 64 bytes apart, so the low six bits carry nothing.
inline uint32_t CHash_HashPointer(const void* key) {
    const uint32_t hash =
        (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key) >> 6) * 7u + 1u) & 0x7FFFFFFFu;
    return hash != 0 ? hash : 1u;
}

// Code addresses (the method-object cache of compiled code).
inline uint32_t CHash_HashAddress(const void* key) {
    const uint32_t hash = (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key) >> 8) + 1u) & 0x7FFFFFFFu;
    return hash != 0 ? hash : 1u;
}

// Key operations: Hash answers a non-zero 31-bit number, Equal compares two keys.
struct CHashIntKey {
    static uint32_t Hash(int32_t key) { return CHash_HashKey(key); }
    static bool Equal(int32_t a, int32_t b) { return a == b; }
};

struct CHashPointerKey {
    static uint32_t Hash(const void* key) { return CHash_HashPointer(key); }
    static bool Equal(const void* a, const void* b) { return a == b; }
};

struct CHashAddressKey {
    static uint32_t Hash(const void* key) { return CHash_HashAddress(key); }
    static bool Equal(const void* a, const void* b) { return a == b; }
};

template <typename K, typename V, typename KeyOps> class CHash {
  public:
    struct Element {
        V value;
        K key;
        uint32_t hash; // 0: empty
    };
    // Runs on an entry just before an insert overwrites it or a removal clears it.
    using DeleteCallback = void (*)(K* key, Element* element);

    CHash() = default;
    CHash(const CHash&) = delete;
    CHash& operator=(const CHash&) = delete;
    ~CHash() { FreeElements(); }

    // Drops any previous block without running the delete callback and allocates an empty one of
    // `capacity` entries, rounded up to a power of two (at least 1). False when the block cannot be
    // had; the map is then empty and refuses inserts until a later Init succeeds.
    [[nodiscard]] bool Init(int32_t capacity) {
        FreeElements();
        int32_t size = 1;
        while (size < capacity && size < kMaxCapacity)
            size <<= 1;
        m_elements = AllocateBlock(size);
        m_capacity = m_elements ? size : 0;
        SetCapacityFields();
        return m_elements != nullptr;
    }

    // Inserts key -> value, or replaces the value of an equal key (running the delete callback on the
    // old entry first; the count stays). False, with the map unchanged, when it has no block or
    // cannot grow.
    [[nodiscard]] bool Insert(K key, V value) {
        if (!m_elements) return false;
        if (m_count > m_growThreshold && !Grow()) return false;
        ++m_count;
        Place(Element{value, key, KeyOps::Hash(key)}, true);
        return true;
    }

    // The entry of `key`, or null.
    Element* Find(K key) const {
        if (!m_elements) return nullptr;
        const uint32_t hash = KeyOps::Hash(key);
        int32_t index = static_cast<int32_t>(hash & m_mask);
        for (int32_t steps = 0;; ++steps) {
            Element& element = m_elements[index];
            if (element.hash == hash && KeyOps::Equal(element.key, key)) return &element;
            if (element.hash == 0 || ProbeDistance(element.hash, index) < steps) return nullptr;
            index = (index + 1) & m_mask;
        }
    }

    // Removes `key` (running the delete callback on its entry first). False when it is absent.
    bool Remove(K key) {
        Element* found = Find(key);
        if (!found) return false;
        if (m_deleteCallback) m_deleteCallback(&found->key, found);
        int32_t index = static_cast<int32_t>(found - m_elements);
        for (;;) {
            const int32_t next = (index + 1) & m_mask;
            const Element& following = m_elements[next];
            if (following.hash == 0 || ProbeDistance(following.hash, next) == 0) break;
            m_elements[index] = following;
            index = next;
        }
        m_elements[index] = Element{};
        --m_count;
        return true;
    }

    // Calls fn(Element&) for every entry, in block order. fn must not insert or remove.
    template <typename Fn> void ForEach(Fn&& fn) {
        for (int32_t i = 0; i < m_capacity; ++i)
            if (m_elements[i].hash != 0) fn(m_elements[i]);
    }

    // Frees the block without running the delete callback; the map is empty until the next Init.
    void FreeElements() {
        MemoryManager_Free(m_elements);
        m_elements = nullptr;
        m_count = 0;
        m_capacity = 0;
        SetCapacityFields();
    }

    // Empties the map without running the delete callback, keeping its block (and so its capacity).
    void Clear() {
        for (int32_t i = 0; i < m_capacity; ++i)
            m_elements[i] = Element{};
        m_count = 0;
    }

    // The entry at a block index, or null when that entry is empty or the index is outside the block.
    Element* At(int32_t index) {
        return index >= 0 && index < m_capacity && m_elements[index].hash != 0 ? &m_elements[index] : nullptr;
    }
    // Whether the next insert of a new key would double the block.
    bool GrowsOnInsert() const { return m_count > m_growThreshold; }
    // Exchanges the blocks, counts and callbacks of two maps.
    void Swap(CHash& other) {
        std::swap(m_capacity, other.m_capacity);
        std::swap(m_count, other.m_count);
        std::swap(m_mask, other.m_mask);
        std::swap(m_growThreshold, other.m_growThreshold);
        std::swap(m_elements, other.m_elements);
        std::swap(m_deleteCallback, other.m_deleteCallback);
    }

    void SetDeleteCallback(DeleteCallback callback) { m_deleteCallback = callback; }
    int32_t Capacity() const { return m_capacity; }
    int32_t Count() const { return m_count; }

  private:
    static constexpr int32_t kMaxCapacity = 1 << 30;

    [[nodiscard]] static Element* AllocateBlock(int32_t capacity) {
        return static_cast<Element*>(
            MemoryManager_Alloc(sizeof(Element) * static_cast<uint64_t>(capacity), __FILE__, __LINE__, true));
    }

    void SetCapacityFields() {
        m_mask = m_capacity - 1;
        m_growThreshold = static_cast<int32_t>(static_cast<float>(m_capacity) * 0.6f);
    }

    int32_t ProbeDistance(uint32_t hash, int32_t index) const {
        return (m_capacity + index - static_cast<int32_t>(hash & m_mask)) & m_mask;
    }

    // Doubles the block and re-places every entry in block order.
    [[nodiscard]] bool Grow() {
        if (m_capacity >= kMaxCapacity) return false;
        Element* bigger = AllocateBlock(m_capacity * 2);
        if (!bigger) return false;
        Element* old = std::exchange(m_elements, bigger);
        const int32_t oldCapacity = m_capacity;
        m_capacity *= 2;
        SetCapacityFields();
        for (int32_t i = 0; i < oldCapacity; ++i)
            if (old[i].hash != 0) Place(old[i], false);
        MemoryManager_Free(old);
        return true;
    }

    // Robin-hood placement of an entry whose count has already been added. An entry that meets an
    // equal key at the same distance replaces it and takes its count back.
    void Place(Element carried, bool mayReplace) {
        int32_t index = static_cast<int32_t>(carried.hash & m_mask);
        for (int32_t distance = 0;; ++distance) {
            Element& occupant = m_elements[index];
            if (occupant.hash == 0) {
                occupant = carried;
                return;
            }
            const int32_t occupantDistance = ProbeDistance(occupant.hash, index);
            if (occupantDistance < distance) {
                std::swap(occupant, carried);
                distance = occupantDistance;
                mayReplace = false; // the carried entry is now an old one, unique in the map
            } else if (mayReplace && occupantDistance == distance && occupant.hash == carried.hash &&
                       KeyOps::Equal(occupant.key, carried.key)) {
                if (m_deleteCallback) m_deleteCallback(&occupant.key, &occupant);
                occupant.key = carried.key;
                occupant.value = carried.value;
                --m_count;
                return;
            }
            index = (index + 1) & m_mask;
        }
    }

    int32_t m_capacity = 0;
    int32_t m_count = 0;
    int32_t m_mask = -1;
    int32_t m_growThreshold = 0;
    Element* m_elements = nullptr;
    DeleteCallback m_deleteCallback = nullptr;
};

// Null is never a member: adding or removing it does nothing. Add answers false only when the set
// could not take the pointer; Remove answers whether it was there.
[[nodiscard]] inline bool PtrSet_Add(CPtrSet* set, void* pointer) {
    return !pointer || set->Insert(pointer, pointer);
}
inline bool PtrSet_Remove(CPtrSet* set, void* pointer) {
    return pointer && set->Remove(pointer);
}
