// Variable_NameMap: the text-keyed map from variable names to ids, an open-addressing map with
// robin-hood probing (the text-keyed form of CHash). Keys are not copied: each key must outlive its
// entry, or be released by the replace callback.
#pragma once

#include <cstdint>

class Variable_NameMap {
  public:
    // Run on an entry that an insert of an equal name replaces, before it is overwritten.
    using ReplaceCallback = void (*)(const char* key, int32_t value);

    // capacity is a power of two. Memory refused for the cells (answered null) throws std::bad_alloc.
    explicit Variable_NameMap(int32_t capacity = 128, ReplaceCallback onReplace = nullptr);
    ~Variable_NameMap();
    Variable_NameMap(const Variable_NameMap&) = delete;
    Variable_NameMap& operator=(const Variable_NameMap&) = delete;

    // Inserts or replaces name -> value; the map grows (doubling) once its count exceeds 0.6 of the
    // capacity. False only when memory runs out, with the map unchanged.
    [[nodiscard]] bool Insert(const char* name, int32_t value);
    // The value of the entry whose hash and text equal name's, or false.
    bool Find(const char* name, int32_t* value) const;
    // Calls fn(key, value) for every entry, in cell order.
    template <typename Fn> void ForEach(Fn&& fn) const {
        for (int32_t i = 0; i < m_capacity; ++i)
            if (m_cells[i].hash != 0) fn(m_cells[i].key, m_cells[i].value);
    }

    int32_t Count() const { return m_count; }
    int32_t Capacity() const { return m_capacity; }

    // The hash of a name: MurmurHash3 of its bytes with seed 0 in 31 bits; never 0, which marks an
    // empty cell.
    static uint32_t Hash(const char* name);

  private:
    struct Cell {
        int32_t value;
        const char* key;
        uint32_t hash; // 0: empty
    };

    int32_t Distance(int32_t index, uint32_t hash) const;
    const Cell* Probe(const char* name) const;
    void Place(Cell cell);

    int32_t m_capacity;
    int32_t m_count = 0;
    int32_t m_mask;
    int32_t m_threshold;
    Cell* m_cells;
    ReplaceCallback m_onReplace;
};
