#pragma once

// A built-in's answer map, filled pair by pair before any id names it: deleted, with what it holds,
// on the way out (a refusal that raised) unless Take hands it to the map table whole.

#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_tables.h"

#include <cstdint>
#include <memory>

class DsMapAnswer {
  public:
    DsMapAnswer() : m_map(std::make_unique<CDS_Map>()) {}

    // key -> a new string of valueText, or number when valueText is null; a present key keeps its
    // value. After a pair whose memory was refused muted, adds nothing more.
    void Add(const char* key, double number, const char* valueText = nullptr) {
        if (m_complete) m_complete = m_map->PutPair(key, number, valueText) != CDS_Map::Added::NoMemory;
    }

    // The map's id in a free slot; -1, the map deleted, when a pair was refused or the table cannot
    // grow. Once only.
    [[nodiscard]] int32_t Take() { return m_complete ? DS_AddMap(m_map.release()) : -1; }

  private:
    std::unique_ptr<CDS_Map> m_map;
    bool m_complete = true;
};
