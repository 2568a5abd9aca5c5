// CIncrementalPtrSet: a set of pointers that grows without re-placing all its members in one call.
//
// It holds two pointer maps (hash.h). New members go into the current one. When that one would double,
// it becomes the old one and an empty current one of twice its capacity takes its place; from then on
// every add moves a few members of the old one across (kMigrationUnits units, a unit being one member
// moved or one empty entry passed), walking the old block from index 0. The old block is emptied from
// the front: a member taken out leaves the rest of the old map a valid probe table, and a removal
// there only shifts entries back towards the walk's position, never behind it. So each member lives
// in exactly one of the two maps; finds and removals look in both, ForEach visits both. The old block
// is freed when the walk ends, before the current one can fill up again.
//
// A member is never in both maps, so the count is the sum of theirs. Null is never a member: adding
// or removing it does nothing. Not thread-safe.
#pragma once

#include "base/containers/hash.h"

#include <climits>
#include <cstdint>

class CIncrementalPtrSet {
  public:
    using Element = CPtrSet::Element;

    CIncrementalPtrSet() = default;
    CIncrementalPtrSet(const CIncrementalPtrSet&) = delete;
    CIncrementalPtrSet& operator=(const CIncrementalPtrSet&) = delete;

    // Empties the set into a block of `capacity` entries (rounded up to a power of two). False when
    // the block cannot be had (the set then refuses adds until a later Init succeeds).
    [[nodiscard]] bool Init(int32_t capacity) {
        m_old.FreeElements();
        m_cursor = 0;
        return m_current.Init(capacity);
    }

    // Adds the pointer; false only when the set could not take it.
    [[nodiscard]] bool Add(void* pointer) {
        if (pointer == nullptr) return true;
        if (m_old.Count() > 0) {
            if (m_old.Find(pointer) != nullptr) return true;
            Migrate(kMigrationUnits);
        }
        if (m_current.Find(pointer) != nullptr) return true;
        if (m_current.GrowsOnInsert() && !BeginGrowth()) return false;
        return m_current.Insert(pointer, pointer);
    }

    // Removes the pointer; answers whether it was a member.
    bool Remove(const void* pointer) {
        if (pointer == nullptr) return false;
        return m_current.Remove(pointer) || (m_old.Count() > 0 && m_old.Remove(pointer));
    }

    // The entry of the pointer, or null.
    Element* Find(const void* pointer) const {
        Element* found = m_current.Find(pointer);
        return found != nullptr || m_old.Count() == 0 ? found : m_old.Find(pointer);
    }

    // Calls fn(Element&) once for every member. fn must not add or remove.
    template <typename Fn> void ForEach(Fn&& fn) {
        m_current.ForEach(fn);
        if (m_old.Count() > 0) m_old.ForEach(fn);
    }

    // Re-places every member into one block of `capacity` entries at once (to shrink a sparse set).
    // False, the set as it was, when the block (or a growth a small capacity needs) cannot be had.
    [[nodiscard]] bool Rehash(int32_t capacity) {
        CPtrSet rehashed;
        if (!rehashed.Init(capacity)) return false;
        bool whole = true;
        ForEach([&](Element& entry) { whole = whole && rehashed.Insert(entry.key, entry.value); });
        if (!whole) return false;
        m_current.Swap(rehashed);
        m_old.FreeElements();
        m_cursor = 0;
        return true;
    }

    // Takes members out, old block first, each from the front of its block as a growth's walk does,
    // calling fn(void* member) for each, until `units` units are spent (a member taken, or an empty
    // entry passed) or the set is empty; answers whether it is. Finds and removals stay valid between
    // calls; no add may come until the set is empty.
    template <typename Fn> bool Drain(int32_t units, Fn&& fn) {
        if (m_old.Count() > 0) {
            units = TakeFront(m_old, units, fn);
            EndWalkWhenEmpty();
        }
        if (m_old.Count() == 0) TakeFront(m_current, units, fn);
        return Count() == 0;
    }

    int32_t Count() const { return m_current.Count() + m_old.Count(); }
    // The capacity of the block new members go into.
    int32_t Capacity() const { return m_current.Capacity(); }
    // Whether members are still being moved out of an old block.
    bool Migrating() const { return m_old.Count() > 0; }

  private:
    // The old block of capacity C holds at most 0.6 C members, so its walk takes at most 1.6 C units,
    // while the current block (2 C) takes 0.6 C new members before it would double: at 4 units an add
    // the walk ends well before. Fewer units keep a burst of adds (sets merged in one step) cheap.
    static constexpr int32_t kMigrationUnits = 4;

    // The current map becomes the old one; false (nothing changed) when the bigger block cannot be had.
    [[nodiscard]] bool BeginGrowth() {
        // The previous growth's walk is finished first: the set holds at most two blocks.
        if (m_old.Count() > 0) Migrate(INT32_MAX);
        CPtrSet bigger;
        if (!bigger.Init(m_current.Capacity() * 2)) return false;
        m_old.Swap(m_current);
        m_current.Swap(bigger);
        m_cursor = 0;
        return true;
    }

    void Migrate(int32_t units) {
        // The walk ends before the current block would double (see kMigrationUnits): no insert grows it.
        TakeFront(m_old, units, [this](void* member) { (void)m_current.Insert(member, member); });
        EndWalkWhenEmpty();
    }

    // Takes members out of `from` at the walk's position, calling fn(member) for each, until `units`
    // units are spent or the block is empty; answers the units left.
    template <typename Fn> int32_t TakeFront(CPtrSet& from, int32_t units, Fn&& fn) {
        while (units > 0 && from.Count() > 0) {
            --units;
            if (m_cursor >= from.Capacity()) m_cursor = 0; // not reached: members never fall behind
            Element* entry = from.At(m_cursor);
            if (entry == nullptr) {
                ++m_cursor;
                continue;
            }
            void* member = entry->value;
            // The rest of its chain shifts back into this index: the walk stays on it.
            from.Remove(member);
            fn(member);
        }
        return units;
    }

    // Frees the old block once its walk has emptied it; the walk starts again from the front.
    void EndWalkWhenEmpty() {
        if (m_old.Count() == 0 && m_old.Capacity() > 0) {
            m_old.FreeElements();
            m_cursor = 0;
        }
    }

    CPtrSet m_current;
    CPtrSet m_old;
    int32_t m_cursor = 0; // the old block's entries below it are empty
};

[[nodiscard]] inline bool PtrSet_Add(CIncrementalPtrSet* set, void* pointer) {
    return set->Add(pointer);
}
inline bool PtrSet_Remove(CIncrementalPtrSet* set, void* pointer) {
    return set->Remove(pointer);
}
