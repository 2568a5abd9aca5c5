/*
 * Keeps names in one flat cell array, walked forward from a hash's home cell and wrapped with the
 * mask. Insert grows the array first when needed, then hands the entry to Place, which also
 * rehomes the old entries. Probe can stop early because of the distance order that Place keeps.
 */
#include "runtime/registries/variable_name_map.h"

#include <cstring>
#include <new>

#include "base/memory/memory_manager.h"
#include "base/numbers/hash_murmur3.h"

namespace {

// The product is cut to a whole number: 128 cells give 76, 256 give 153. It stays below the
// capacity, so Place starts with an empty cell to stop at.
int32_t ThresholdOf(int32_t capacity) {
    return static_cast<int32_t>(static_cast<float>(capacity) * 0.6f);
}

} // namespace

Variable_NameMap::Variable_NameMap(int32_t capacity, ReplaceCallback onReplace)
    : m_capacity(capacity), m_mask(capacity - 1), m_threshold(ThresholdOf(capacity)), m_onReplace(onReplace) {
    m_cells = static_cast<Cell*>(MemoryManager_Alloc(sizeof(Cell) * capacity, __FILE__, __LINE__, true));
    // A map without cells would refuse every insert as if memory ran out each time: the refusal is the
    // construction's failure.
    if (m_cells == nullptr) throw std::bad_alloc();
}

Variable_NameMap::~Variable_NameMap() {
    MemoryManager_Free(m_cells);
}

uint32_t Variable_NameMap::Hash(const char* name) {
    const uint32_t hash = Hash_Murmur3(name, std::strlen(name), 0) & 0x7FFFFFFF;
    return hash == 0 ? 1 : hash;
}

// Steps from the hash's home cell to index. Adding the capacity keeps the difference positive
// across the wrap: with 128 cells, home 126 and index 1 give 129 - 126 = 3.
int32_t Variable_NameMap::Distance(int32_t index, uint32_t hash) const {
    return (m_capacity + index - static_cast<int32_t>(hash & m_mask)) & m_mask;
}

const Variable_NameMap::Cell* Variable_NameMap::Probe(const char* name) const {
    const uint32_t hash = Hash(name);
    int32_t index = static_cast<int32_t>(hash & m_mask);
    for (int32_t walked = 0; walked < m_capacity; ++walked) {
        const Cell& cell = m_cells[index];
        // Place would have given this cell to the name if its occupant sat nearer home than the
        // walk is long, so the name cannot lie further on.
        if (cell.hash == 0 || walked > Distance(index, cell.hash)) return nullptr;
        if (cell.hash == hash && std::strcmp(cell.key, name) == 0) return &cell;
        index = (index + 1) & m_mask;
    }
    return nullptr;
}

bool Variable_NameMap::Find(const char* name, int32_t* value) const {
    const Cell* cell = Probe(name);
    if (cell != nullptr) *value = cell->value;
    return cell != nullptr;
}

void Variable_NameMap::Place(Cell cell) {
    int32_t index = static_cast<int32_t>(cell.hash & m_mask);
    int32_t distance = 0;
    for (;;) {
        Cell& occupant = m_cells[index];
        if (occupant.hash == 0) {
            occupant = cell;
            ++m_count;
            return;
        }
        const int32_t occupantDistance = Distance(index, occupant.hash);
        if (occupantDistance == distance && occupant.hash == cell.hash &&
            std::strcmp(occupant.key, cell.key) == 0) {
            if (m_onReplace != nullptr) m_onReplace(occupant.key, occupant.value);
            occupant = cell;
            return;
        }
        // The entry further from home takes the cell, and the displaced one moves on with its own
        // distance: a newcomer at 3 evicts one at 1, which is tried next at 2.
        if (occupantDistance < distance) {
            const Cell displaced = occupant;
            occupant = cell;
            cell = displaced;
            distance = occupantDistance;
        }
        index = (index + 1) & m_mask;
        ++distance;
    }
}

bool Variable_NameMap::Insert(const char* name, int32_t value) {
    // Tested before name is looked up, so a replacement can grow the map too.
    if (m_count > m_threshold) {
        const int32_t capacity = m_capacity * 2;
        Cell* cells =
            static_cast<Cell*>(MemoryManager_Alloc(sizeof(Cell) * capacity, __FILE__, __LINE__, true));
        if (cells == nullptr) return false;
        Cell* old = m_cells;
        const int32_t oldCapacity = m_capacity;
        m_cells = cells;
        m_capacity = capacity;
        m_mask = capacity - 1;
        m_threshold = ThresholdOf(capacity);
        // Place counts each entry again, and home cells change with the mask, so the old cells
        // cannot be copied across as a block.
        m_count = 0;
        for (int32_t i = 0; i < oldCapacity; ++i)
            if (old[i].hash != 0) Place(old[i]);
        MemoryManager_Free(old);
    }
    Place(Cell{value, name, Hash(name)});
    return true;
}
