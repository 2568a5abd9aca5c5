/*
 * Puts a map onto a fresh table and index, sends new pairs through the map's own store calls, then
 * discards either the old content or the new. Control runs from construction through the adds to
 * Install, and the destructor is the undo path when Install did not succeed. Once a pair is
 * refused, later adds and Install answer false, so the undo follows.
 */
#include "builtins/ds/ds_map_refill.h"

#include "builtins/ds/ds_proxy.h"
#include "builtins/ds/ds_value.h"

CDS_Map::Refill::Refill(CDS_Map* map) : m_map(map), m_old(map->table), m_hadProxy(map->proxy != nullptr) {
    m_map->table = new Table(m_old->mask + 1);
    m_map->index.Swap(m_oldIndex);
    m_map->setAside = m_old;
}

CDS_Map::Refill::~Refill() {
    if (m_installed) return;
    Table* fresh = m_map->table;
    // Emptied before the swap, so that m_oldIndex is not left with entries for new nodes that are
    // released below.
    m_map->index.Reset();
    m_map->index.Swap(m_oldIndex);
    m_map->table = m_old;
    m_map->setAside = nullptr;
    m_map->ReleaseContent(fresh, false);
    delete fresh;
    if (!m_hadProxy) DS_DetachProxy(&m_map->proxy);
}

bool CDS_Map::Refill::Took(Added added, bool collectable) {
    if (added == Added::NoMemory) m_refused = true;
    // A key already present answers false without setting m_refused, so a duplicate does not spoil
    // the refill.
    if (added != Added::Yes) return false;
    m_collectable = m_collectable || collectable;
    return true;
}

bool CDS_Map::Refill::Add(const RValue* key, const RValue* value) {
    if (m_refused) return false;
    return Took(m_map->Put(key, value), DS_IsCollectable(key) || DS_IsCollectable(value));
}

bool CDS_Map::Refill::AddPair(const char* key, double number, const char* valueText) {
    if (m_refused) return false;
    return Took(m_map->PutPair(key, number, valueText), false);
}

bool CDS_Map::Refill::Append(const RValue* key, const RValue* value) {
    if (m_refused) return false;
    return Took(m_map->AppendCopy(key, value) ? Added::Yes : Added::NoMemory,
                DS_IsCollectable(key) || DS_IsCollectable(value));
}

bool CDS_Map::Refill::Install(Old old) {
    if (m_refused) return false;
    m_installed = true;
    Table* content = m_old;
    m_map->setAside = nullptr;
    m_oldIndex.Reset();
    m_map->ReleaseContent(content, old == Old::Cleared);
    delete content;
    if (!m_collectable) DS_DetachProxy(&m_map->proxy);
    return true;
}
