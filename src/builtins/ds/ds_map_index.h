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
#include <utility>

template <typename Node> class DsMapIndex {
  public:
    DsMapIndex() = default;
    ~DsMapIndex() { Reset(); }
    DsMapIndex(const DsMapIndex&) = delete;
    DsMapIndex& operator=(const DsMapIndex&) = delete;

    bool Active() const { return m_pages != nullptr; }
    // The number of nodes indexed.
    uint32_t Count() const { return m_count; }

    // The first node of hash, in the order the nodes were added, that matches(node) accepts; null for none.
    template <typename Match> Node* Find(uint32_t hash, Match matches) const {
        for (uint32_t i = Home(hash);; i = (i + 1) & m_mask) {
            const Slot& slot = At(i);
            if (slot.node == nullptr) return nullptr;
            if (slot.hash == hash && matches(slot.node)) return slot.node;
        }
    }

    // Adds a node after every node already indexed; false (the index dropped) when it cannot grow.
    [[nodiscard]] bool Add(Node* node) {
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
        while (At(hole).node != node)
            hole = (hole + 1) & m_mask;
        for (uint32_t next = (hole + 1) & m_mask; At(next).node != nullptr; next = (next + 1) & m_mask) {
            // An entry moves back into the hole only when the hole lies between its home and its slot.
            const uint32_t home = Home(At(next).hash);
            if (((next - home) & m_mask) < ((next - hole) & m_mask)) continue;
            At(hole) = At(next);
            hole = next;
        }
        At(hole) = Slot{};
        --m_count;
    }

    // Exchanges the slots of two indexes (each keeps indexing the nodes it held); allocates nothing.
    void Swap(DsMapIndex& other) noexcept {
        std::swap(m_pages, other.m_pages);
        std::swap(m_mask, other.m_mask);
        std::swap(m_shift, other.m_shift);
        std::swap(m_count, other.m_count);
    }

    // Empties the index and frees its slots.
    void Reset() {
        FreePages(m_pages, m_mask + 1);
        m_pages = nullptr;
        m_mask = 0;
        m_count = 0;
    }

  private:
    struct Slot {
        Node* node;
        uint32_t hash;
    };

    // The slots lie in pages of 1024 (16 KB, a block size that the memory manager pools), so that a large
    // index never takes, nor gives back, a large block of the system heap; an index of fewer slots is
    // one block of its size.
    static constexpr uint32_t kPageShift = 10;
    static constexpr uint32_t kPageSlots = uint32_t{1} << kPageShift;

    Slot& At(uint32_t i) const { return m_pages[i >> kPageShift][i & (kPageSlots - 1)]; }

    // The top bits of a multiplicative mix, so that hashes which differ only in their high bits spread.
    uint32_t Home(uint32_t hash) const { return (hash * 0x9E3779B1u) >> m_shift; }

    void Place(Node* node) {
        uint32_t i = Home(node->hash);
        while (At(i).node != nullptr)
            i = (i + 1) & m_mask;
        At(i) = Slot{node, node->hash};
        ++m_count;
    }

    static uint32_t PageCount(uint32_t capacity) {
        return capacity > kPageSlots ? capacity >> kPageShift : 1;
    }

    // Zero-filled pages for capacity slots; null when memory runs out.
    [[nodiscard]] static Slot** AllocatePages(uint32_t capacity) {
        const uint32_t pages = PageCount(capacity);
        auto** table =
            static_cast<Slot**>(MemoryManager_Alloc(sizeof(Slot*) * pages, __FILE__, __LINE__, true));
        if (table == nullptr) return nullptr;
        const size_t pageBytes = sizeof(Slot) * (capacity < kPageSlots ? capacity : kPageSlots);
        for (uint32_t page = 0; page < pages; ++page) {
            table[page] = static_cast<Slot*>(MemoryManager_Alloc(pageBytes, __FILE__, __LINE__, true));
            if (table[page] == nullptr) {
                FreePages(table, capacity);
                return nullptr;
            }
        }
        return table;
    }

    static void FreePages(Slot** table, uint32_t capacity) {
        if (table == nullptr) return;
        for (uint32_t page = 0; page < PageCount(capacity); ++page)
            MemoryManager_Free(table[page]);
        MemoryManager_Free(table);
    }

    // Doubles the slots (64 at first), reinserting each cluster from its start so that the order of
    // the nodes of one hash holds.
    bool Grow() {
        const uint32_t oldCapacity = m_pages == nullptr ? 0 : m_mask + 1;
        const uint32_t capacity = oldCapacity == 0 ? 64 : oldCapacity * 2;
        Slot** pages = AllocatePages(capacity);
        if (pages == nullptr) return false;
        Slot** old = m_pages;
        const uint32_t oldMask = m_mask;
        m_pages = pages;
        m_mask = capacity - 1;
        m_shift = 32 - std::countr_zero(capacity);
        m_count = 0;
        if (old == nullptr) return true;
        auto oldAt = [&](uint32_t i) -> const Slot& { return old[i >> kPageShift][i & (kPageSlots - 1)]; };
        // At most half full, so some slot is empty; no cluster wraps past it.
        uint32_t start = 0;
        while (oldAt(start).node != nullptr)
            ++start;
        for (uint32_t step = 1; step <= oldMask + 1; ++step) {
            const Slot& slot = oldAt((start + step) & oldMask);
            if (slot.node != nullptr) Place(slot.node);
        }
        FreePages(old, oldCapacity);
        return true;
    }

    Slot** m_pages = nullptr;
    uint32_t m_mask = 0;
    uint32_t m_shift = 32;
    uint32_t m_count = 0;
};
