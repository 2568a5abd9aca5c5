// DsMapIndex: a lookup index over the nodes of a map's chained table, from a key's 32-bit hash to the
// nodes that carry it.
//
// The table's buckets are fixed, so a map holding many more pairs than buckets has long chains; the
// chains keep the iteration order and stay as they are, and the index lets a lookup reach the nodes of
// one hash without walking them. It holds every node of the table or nothing (then lookups walk the
// chains); it is only an accelerator, so an allocation failure drops it.
//
// Open addressing with linear probing over a power-of-two number of slots, at most half full, a slot
// being {node, hash} so that a probe reads no node until the hashes agree. Nodes of one hash share their
// home slot and are probed in the order they were added: growth reinserts each cluster in probe order,
// and backward-shift removal never moves an entry past another of its home, so a lookup meets the nodes
// of a hash in the order of their chain. Not thread-safe: the map's callers lock.
#pragma once

#include "base/memory/memory_manager.h"

#include <bit>
#include <cstdint>

template <typename Node> class DsMapIndex {
  public:
    DsMapIndex() = default;
    ~DsMapIndex() { Reset(); }
    DsMapIndex(const DsMapIndex&) = delete;
    DsMapIndex& operator=(const DsMapIndex&) = delete;

    bool Active() const { return m_slots != nullptr; }

    // The first node of hash, in the order the nodes were added, that matches(node) accepts; null for none.
    template <typename Match> Node* Find(uint32_t hash, Match matches) const {
        for (uint32_t i = Home(hash);; i = (i + 1) & m_mask) {
            const Slot& slot = m_slots[i];
            if (slot.node == nullptr) return nullptr;
            if (slot.hash == hash && matches(slot.node)) return slot.node;
        }
    }

    // Adds a node after every node already indexed; false (the index dropped) when it cannot grow.
    bool Add(Node* node) {
        if ((m_count + 1) * 2 > m_mask + 1 && !Grow()) {
            Reset();
            return false;
        }
        Place(node);
        return true;
    }

    // Removes a node that the index holds.
    void Remove(const Node* node) {
        uint32_t hole = Home(node->hash);
        while (m_slots[hole].node != node)
            hole = (hole + 1) & m_mask;
        for (uint32_t next = (hole + 1) & m_mask; m_slots[next].node != nullptr; next = (next + 1) & m_mask) {
            // An entry moves back into the hole only when the hole lies between its home and its slot.
            const uint32_t home = Home(m_slots[next].hash);
            if (((next - home) & m_mask) < ((next - hole) & m_mask)) continue;
            m_slots[hole] = m_slots[next];
            hole = next;
        }
        m_slots[hole] = Slot{};
        --m_count;
    }

    // Empties the index and frees its slots.
    void Reset() {
        MemoryManager_Free(m_slots);
        m_slots = nullptr;
        m_mask = 0;
        m_count = 0;
    }

  private:
    struct Slot {
        Node* node;
        uint32_t hash;
    };

    // The top bits of a multiplicative mix, so that hashes which differ only in their high bits spread.
    uint32_t Home(uint32_t hash) const { return (hash * 0x9E3779B1u) >> m_shift; }

    void Place(Node* node) {
        uint32_t i = Home(node->hash);
        while (m_slots[i].node != nullptr)
            i = (i + 1) & m_mask;
        m_slots[i] = Slot{node, node->hash};
        ++m_count;
    }

    // Doubles the slots (64 at first), reinserting each cluster from its start so that the order of
    // the nodes of one hash holds.
    bool Grow() {
        const uint32_t capacity = m_slots == nullptr ? 64 : (m_mask + 1) * 2;
        auto* slots =
            static_cast<Slot*>(MemoryManager_Alloc(sizeof(Slot) * capacity, __FILE__, __LINE__, true));
        if (slots == nullptr) return false;
        Slot* old = m_slots;
        const uint32_t oldCapacity = m_slots == nullptr ? 0 : m_mask + 1;
        m_slots = slots;
        m_mask = capacity - 1;
        m_shift = 32 - std::countr_zero(capacity);
        m_count = 0;
        if (old == nullptr) return true;
        // At most half full, so some slot is empty; no cluster wraps past it.
        uint32_t start = 0;
        while (old[start].node != nullptr)
            ++start;
        for (uint32_t step = 1; step <= oldCapacity; ++step) {
            const Slot& slot = old[(start + step) & (oldCapacity - 1)];
            if (slot.node != nullptr) Place(slot.node);
        }
        MemoryManager_Free(old);
        return true;
    }

    Slot* m_slots = nullptr;
    uint32_t m_mask = 0;
    uint32_t m_shift = 32;
    uint32_t m_count = 0;
};
