// The pools of layer records: one free list per record type, made with a prefill of records. Taking
// from an empty pool allocates a batch of records at their defaults (the batch starts at the prefill
// count and doubles after each such allocation); a returned record goes to the head of its free list,
// so the last returned is the next taken. Records are freed only when the process ends. Main thread
// only.
//
// Under AddressSanitizer a record is poisoned while it is free, so that a read or write through a
// pointer kept to a record after its return is reported.
#pragma once

#include "base/memory/asan_poison.h"
#include "room/layers/layer.h"

#include <cstdint>
#include <memory>
#include <vector>

// How many records have gone back to any pool since the process started. A walk over layers or
// elements that runs game code compares it before and after, to know whether a record it holds may have
// been returned (and taken again).
uint64_t Layer_ReturnedRecords();
void Layer_CountReturn();

template <typename T> class CLayerPool {
  public:
    explicit CLayerPool(int32_t prefill) : m_batch(prefill) { Allocate(prefill); }
    // The records are destroyed with their batches: the free ones are unpoisoned first.
    ~CLayerPool() {
        for (size_t i = 0; i < m_batches.size(); ++i)
            Asan_Unpoison(m_batches[i].get(), sizeof(T) * static_cast<size_t>(m_batchCounts[i]));
    }
    CLayerPool(const CLayerPool&) = delete;
    CLayerPool& operator=(const CLayerPool&) = delete;

    // A record at its defaults.
    T* Take() {
        if (!m_free) Grow();
        T* record = m_free;
        Asan_Unpoison(record, sizeof(T));
        m_free = static_cast<T*>(record->next);
        record->next = nullptr;
        --m_freeCount;
        return record;
    }

    // Takes back a record whose owned data is already released and which is linked nowhere; it is
    // put back to its defaults.
    void Return(T* record) {
        Layer_CountReturn();
        Reset(record);
        record->next = m_free;
        Asan_Poison(record, sizeof(T));
        m_free = record;
        ++m_freeCount;
    }

    int32_t FreeCount() const { return m_freeCount; }
    int32_t BatchSize() const { return m_batch; }
    // Records allocated so far.
    int32_t Allocated() const { return m_allocated; }

  private:
    static void Reset(T* record) {
        if constexpr (std::is_same_v<T, CLayer>)
            record->Reset();
        else
            *record = T();
    }

    // A batch of the batch size, which then doubles.
    void Grow() {
        Allocate(m_batch);
        m_batch *= 2;
    }

    // Both lists have room for the batch before either takes it, so that they stay of one length.
    void Allocate(int32_t count) {
        auto made = std::make_unique<T[]>(static_cast<size_t>(count));
        m_batches.reserve(m_batches.size() + 1);
        m_batchCounts.reserve(m_batchCounts.size() + 1);
        m_batches.push_back(std::move(made));
        m_batchCounts.push_back(count);
        T* batch = m_batches.back().get();
        for (int32_t i = 0; i < count; ++i) {
            batch[i].next = m_free;
            Asan_Poison(&batch[i], sizeof(T));
            m_free = &batch[i];
        }
        m_freeCount += count;
        m_allocated += count;
    }

    T* m_free = nullptr;
    int32_t m_freeCount = 0;
    int32_t m_allocated = 0;
    int32_t m_batch;
    std::vector<std::unique_ptr<T[]>> m_batches;
    std::vector<int32_t> m_batchCounts;
};

struct LayerPools {
    CLayerPool<CLayer> layers{32};
    CLayerPool<CBackgroundLayerElement> backgrounds{32};
    CLayerPool<CInstanceLayerElement> instances{256};
    CLayerPool<CTileBlockLayerElement> tileBlockElements{32};
    CLayerPool<CSpriteLayerElement> sprites{64};
    CLayerPool<CTilemapLayerElement> tilemaps{32};
    CLayerPool<CParticleLayerElement> particles{32};
    CLayerPool<CTileLayerElement> tiles{1024};
    CLayerPool<CSequenceLayerElement> sequences{32};
    CLayerPool<CTileBlock> tileBlocks{32};
};

// The pools; made by the first call (CLayerManager::Init makes them).
LayerPools& Layer_Pools();
bool Layer_PoolsReady();
void Layer_MakePools();

// Returns an element of any kind to its pool (owned data already released).
void Layer_ReturnElement(CLayerElement* element);

// A fresh element of a kind (1..8) from its pool; null for another kind.
CLayerElement* Layer_TakeElement(int32_t kind);
