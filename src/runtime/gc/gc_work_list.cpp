/*
 * Stores the queue as a table of block pointers indexed by position. Push fills the block at the
 * tail, reusing a spare before asking the heap, and Take hands drained blocks to GiveBack, which
 * stacks them as spares.
 */
#include "runtime/gc/gc_work_list.h"

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_control.h"
#include "runtime/gc/gc_array.h"

void GCWorkList::Release() {
    // Moves the held blocks onto the spare list first, so the loop below frees them too.
    Clear();
    for (int32_t i = 0; i < m_spareCount; ++i)
        MemoryManager_Free(m_spare[i]);
    MemoryManager_Free(m_spare);
    m_spare = nullptr;
    m_spareCount = 0;
    m_spareSlots = 0;
    MemoryManager_Free(m_blocks);
    m_blocks = nullptr;
    m_blockSlots = 0;
}

bool GCWorkList::Push(const GCWorkItem& item) {
    const int32_t block = m_count >> kBlockShift;
    if (block >= m_blockSlots) {
        const int32_t held = m_blockSlots;
        if (!GC_GrowArray(m_blocks, m_blockSlots, int64_t{block} + 1)) return false;
        // Growth may add several entries; each must start null, which Push and GiveBack read as
        // "no block held".
        for (int32_t i = held; i < m_blockSlots; ++i)
            m_blocks[i] = nullptr;
    }
    if (m_blocks[block] == nullptr) {
        // Answered, never raised, as the collector's arrays are (gc_array.h).
        const MemoryManagerUnraisedScope unraised;
        m_blocks[block] = m_spareCount > 0
                              ? m_spare[--m_spareCount]
                              : static_cast<GCWorkItem*>(MemoryManager_Alloc(sizeof(GCWorkItem) * kBlockItems,
                                                                             __FILE__, __LINE__, false));
        if (m_blocks[block] == nullptr) return false;
    }
    m_blocks[block][m_count & kBlockMask] = item;
    ++m_count;
    return true;
}

GCWorkItem GCWorkList::Take() {
    // Copied out before the block can be given back; the list must not be empty.
    const GCWorkItem item = At(m_position);
    ++m_position;
    // Taking item 16,383 moves the position to 16,384, so block 0 is given back.
    if ((m_position & kBlockMask) == 0) GiveBack((m_position >> kBlockShift) - 1);
    return item;
}

void GCWorkList::Clear() {
    for (int32_t block = 0; block < m_blockSlots; ++block)
        GiveBack(block);
    m_count = 0;
    m_position = 0;
}

void GCWorkList::GiveBack(int32_t block) {
    GCWorkItem* items = m_blocks[block];
    if (items == nullptr) return;
    m_blocks[block] = nullptr;
    // A block there is no room to keep goes back to the heap.
    if (!GC_GrowArray(m_spare, m_spareSlots, int64_t{m_spareCount} + 1)) {
        MemoryManager_Free(items);
        return;
    }
    m_spare[m_spareCount++] = items;
}
