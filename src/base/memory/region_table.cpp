#include "base/memory/region_table.h"

#include "base/memory/asan_poison.h"

#include <cstdlib>

namespace {

// The table's words are read acquire and written release rather than relaxed between two fences: a reader
// that sees any word of an insert then also sees the insert's odd sequence number on its second look
// (the thread sanitizer follows these orderings, where it cannot follow fences), and on x86 both are
// plain moves.
uintptr_t Load(const uintptr_t& word) {
    return std::atomic_ref<uintptr_t>(const_cast<uintptr_t&>(word)).load(std::memory_order_acquire);
}

void Store(uintptr_t& word, uintptr_t value) {
    std::atomic_ref<uintptr_t>(word).store(value, std::memory_order_release);
}

// Index of the first of n addresses not below key: halving down to a short run, then counting the run's
// addresses below key, which needs no chain of dependent loads.
size_t LowerBound(const uintptr_t* addresses, size_t n, uintptr_t key) {
    size_t low = 0;
    while (n > 16) {
        const size_t half = n / 2;
        const bool below = Load(addresses[low + half]) < key;
        low = below ? low + half + 1 : low;
        n = below ? n - half - 1 : half;
    }
    size_t below = 0;
    for (size_t i = 0; i < n; ++i)
        below += Load(addresses[low + i]) < key;
    return low + below;
}

} // namespace

bool CRegionTable::Create(size_t capacity) {
    auto* array = static_cast<uintptr_t*>(std::calloc(1 + capacity * 2, sizeof(uintptr_t)));
    if (!array) return false;
    m_capacity = capacity;
    m_count.store(0, std::memory_order_relaxed);
    m_array.store(array, std::memory_order_release);
    return true;
}

bool CRegionTable::Insert(const void* start, size_t size) {
    uintptr_t* array = m_array.load(std::memory_order_relaxed);
    const size_t count = m_count.load(std::memory_order_relaxed);
    if (count + 1 >= m_capacity) {
        const size_t capacity = m_capacity * 3 / 2;
        auto* grown = static_cast<uintptr_t*>(std::calloc(1 + capacity * 2, sizeof(uintptr_t)));
        if (!grown) return false;
        grown[0] = reinterpret_cast<uintptr_t>(array);
        for (size_t i = 1; i <= count * 2; ++i)
            grown[i] = array[i];
        m_array.store(grown, std::memory_order_release);
        m_capacity = capacity;
        array = grown;
    }
    const uintptr_t first = reinterpret_cast<uintptr_t>(start);
    uintptr_t* pairs = array + 1;
    // Blocks never overlap, so the new pair goes between two pairs.
    const size_t at = LowerBound(pairs, count * 2, first);

    const uint64_t sequence = m_sequence.load(std::memory_order_relaxed);
    m_sequence.store(sequence + 1, std::memory_order_relaxed);
    for (size_t i = count * 2; i > at; --i)
        Store(pairs[i + 1], pairs[i - 1]);
    Store(pairs[at], first);
    Store(pairs[at + 1], first + size - 1);
    m_count.store(count + 1, std::memory_order_release);
    m_sequence.store(sequence + 2, std::memory_order_release);
    return true;
}

bool CRegionTable::FindBlock(const void* address, CRegion* region) const {
    const uintptr_t key = reinterpret_cast<uintptr_t>(address);
    for (;;) {
        const uint64_t sequence = m_sequence.load(std::memory_order_acquire);
        if (sequence & 1) continue;
        const uintptr_t* array = m_array.load(std::memory_order_acquire);
        if (!array) return false;
        const size_t n = m_count.load(std::memory_order_acquire) * 2;
        const uintptr_t* pairs = array + 1;
        const size_t at = LowerBound(pairs, n, key);
        // Landing on a "last" entry means key lies between a block's first and last address.
        const bool inside = at < n && at % 2 == 1;
        const uintptr_t first = inside ? Load(pairs[at - 1]) : 0;
        const uintptr_t last = inside ? Load(pairs[at]) : 0;
        if (m_sequence.load(std::memory_order_relaxed) != sequence) continue;
        if (!inside) return false;
        region->first = first;
        region->last = last;
        region->owner = static_cast<CBucketBase*>(Asan_PeekPointer(reinterpret_cast<const void*>(first + 8)));
        return true;
    }
}
