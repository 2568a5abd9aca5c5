// The region table: the address ranges of the registered pools' blocks, so that a pointer can be traced to
// the pool that owns it. A sorted array of {first, last} address pairs on the system heap (the table must
// not come from the manager that consults it). It only grows.
//
// Inserts are serialised by the caller (the memory manager's lock). Lookups take no lock: a sequence
// counter, odd while an insert runs, tells a reader to look again, and an outgrown array is kept (never
// freed) so that a reader still walking it reads mapped memory.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

class CBucketBase;

// One entered block: its first and last address and the pool recorded in it.
struct CRegion {
    uintptr_t first;
    uintptr_t last;
    CBucketBase* owner;
};

class CRegionTable {
  public:
    constexpr CRegionTable() = default;

    // Makes the table with room for capacity pairs; false when the system heap refuses.
    [[nodiscard]] bool Create(size_t capacity);
    // Enters the block [start, start + size), whose second word already names its pool; false when the
    // table cannot grow.
    [[nodiscard]] bool Insert(const void* start, size_t size);
    // The block that holds address: true with *region filled in, or false. Any thread, any time after
    // Create.
    bool FindBlock(const void* address, CRegion* region) const;

  private:
    // addresses[0] links to the outgrown array; the pairs follow: first0, last0, first1, last1, ...
    std::atomic<uintptr_t*> m_array{nullptr};
    std::atomic<size_t> m_count{0};
    std::atomic<uint64_t> m_sequence{0};
    size_t m_capacity = 0;
};
