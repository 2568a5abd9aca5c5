// PhysicsIdTable: records by 32-bit id in an engine bucket hash (the id itself is the hash, so its low
// bits pick the bucket). The table holds pointers it does not own. Main thread only.
#pragma once

#include "base/containers/bucket_hash.h"

#include <cstdint>

template <typename T> class PhysicsIdTable {
  public:
    explicit PhysicsIdTable(int32_t buckets) : m_hash(buckets) {}

    T* Find(int32_t id) const {
        for (auto* node = m_hash.Head(Hash(id)); node != nullptr; node = node->next)
            if (node->hash == Hash(id) && node->data.id == id) return node->data.record;
        return nullptr;
    }
    [[nodiscard]] bool Insert(int32_t id, T* record) { return m_hash.Insert(Hash(id), Entry{id, record}) != nullptr; }
    // The record removed, or null when the id is not there.
    T* Remove(int32_t id) {
        for (auto* node = m_hash.Head(Hash(id)); node != nullptr; node = node->next) {
            if (node->hash != Hash(id) || node->data.id != id) continue;
            T* record = node->data.record;
            m_hash.Remove(node);
            return record;
        }
        return nullptr;
    }
    // Calls visit(id, record) for every entry in iteration order; visit may remove the entry it got.
    template <typename F> void ForEach(F visit) {
        for (auto* node = m_hash.First(); node != nullptr;) {
            auto* next = m_hash.Next(node);
            visit(node->data.id, node->data.record);
            node = next;
        }
    }
    int32_t Count() const { return m_hash.count; }

  private:
    struct Entry {
        int32_t id;
        T* record;
    };
    static uint32_t Hash(int32_t id) { return static_cast<uint32_t>(id); }
    CBucketHash<Entry> m_hash;
};
