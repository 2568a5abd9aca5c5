// The collector's object slot table: every collected object holds the index of its entry.
// Allocation never hands out an index inside the range that a pass in progress will sweep, so an
// object made during a pass survives that pass.
#pragma once

#include <cstdint>

class QXObjectBase;

// The generation byte of an empty entry: above every generation, so that scans skip it as they skip
// objects older than the generation being collected.
constexpr uint8_t kEmptySlotGeneration = 0xFF;

struct GCSlotTable {
    QXObjectBase** objects = nullptr;
    // The generation of each entry's object, kept beside the pointers so that the collector's slot
    // walks pass over older objects without reading them; padded with empty entries to a multiple of
    // 32 entries (one mark-bitmap word).
    uint8_t* generations = nullptr;
    int32_t capacity = 0;
    int32_t liveCount = 0;
    int32_t lowestFree = 0; // the scan for an empty entry starts here
    int32_t* freeStack = nullptr;
    int32_t freeCount = 0;

    // Sets up an empty table of 128 entries whose free stack pops 0 first (none without memory for it).
    void Init();
    // Stores the object (of the given generation) in an empty entry outside [rangeLo, rangeHi) and
    // answers its index; -1, the table as it was, when it is full and no memory is left to grow it.
    [[nodiscard]] int32_t Alloc(QXObjectBase* object, int32_t rangeLo, int32_t rangeHi, int generation = 0);
    // The number of generation bytes: the capacity rounded up to a multiple of 32.
    static int32_t PaddedSize(int32_t entries) { return (entries + 31) & ~31; }
    // Empties the entry and offers its index to the next allocation.
    void Free(int32_t index);
    void Release();

  private:
    // False when a list cannot grow: the table keeps its capacity (a list that did grow only has room
    // to spare).
    [[nodiscard]] bool Grow(int32_t rangeSize);
};
