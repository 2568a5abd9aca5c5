// CDS_Map::Refill: a map's whole new content, which takes the place of the old one whole or not at all.
//
// From construction the map holds a fresh, empty table of its bucket count and takes the new pairs in
// it, collectable ones with the map's proxy as their owner (made when first needed), as its own stores
// do; the old content waits aside, where the proxy marks it too, so the collector keeps both. Install
// releases the old content and keeps the new. A refill that memory refused any pair of, or that is not
// installed when it goes (a raised refusal among them), puts the old content back as it was and
// releases the new, with the proxy as it was. Under DsMutex; one refill of a map at a time, and no other
// change to the map while it lasts.
#pragma once

#include "builtins/ds/ds_map.h"

class CDS_Map::Refill {
  public:
    // The fresh table comes from the memory manager: its refusal raises (or throws) before the map
    // changes.
    explicit Refill(CDS_Map* map);
    ~Refill();
    Refill(const Refill&) = delete;
    Refill& operator=(const Refill&) = delete;

    // As CDS_Map::Add and CDS_Map::AddPair: false when the key is present already (nothing changes) or
    // memory refused the pair, which refuses the refill.
    bool Add(const RValue* key, const RValue* value);
    bool AddPair(const char* key, double number, const char* valueText);
    // Appends a pair of copies (marks and flags included) without looking for its key: for the pairs
    // of another map, whose keys are distinct. False when memory refused it, as above.
    bool Append(const RValue* key, const RValue* value);

    // How the old content goes: as Clear lets it go (the nested containers of its marked values
    // destroyed), or only released (what a copy replaces).
    enum class Old { Cleared, Released };
    // The new content stays and the old goes; a proxy that no new value needs is detached. False, the
    // map as it was, when memory refused a pair.
    [[nodiscard]] bool Install(Old old);

    bool Refused() const { return m_refused; }

  private:
    // Notes a pair stored, or refuses the refill.
    bool Took(Added added, bool collectable);

    CDS_Map* m_map;
    Table* m_old;
    DsMapIndex<Table::Node> m_oldIndex;
    bool m_hadProxy;
    bool m_collectable = false; // a new key or value needs the proxy
    bool m_refused = false;
    bool m_installed = false;
};
