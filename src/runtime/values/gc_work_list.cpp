/*
 * Queues mark work in fixed-size blocks found through a growing array of block pointers, so growth
 * never moves items already queued. Push writes at m_count and Take reads at m_position, oldest
 * first. A block read to its end goes to a spare list, which Push draws on before it allocates.
 */
#include "runtime/values/gc_work_list.h"

#include "base/memory/memory_manager.h"

void GCWorkList::Release() {
    // Clear moves the blocks still in use to the spare list, so the loop below frees them too.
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

void GCWorkList::Push(const GCWorkItem& item) {
    const int32_t block = m_count >> kBlockShift;
    if (block >= m_blockSlots) {
        const int32_t slots = m_blockSlots == 0 ? 16 : m_blockSlots * 2;
        m_blocks = static_cast<GCWorkItem**>(
            MemoryManager_Realloc(m_blocks, sizeof(GCWorkItem*) * slots, __FILE__, __LINE__));
        // Null marks a place without a block; Push and GiveBack both test for it.
        for (int32_t i = m_blockSlots; i < slots; ++i)
            m_blocks[i] = nullptr;
        m_blockSlots = slots;
    }
    if (m_blocks[block] == nullptr) {
        m_blocks[block] = m_spareCount > 0
                              ? m_spare[--m_spareCount]
                              : static_cast<GCWorkItem*>(MemoryManager_Alloc(sizeof(GCWorkItem) * kBlockItems,
                                                                             __FILE__, __LINE__, false));
    }
    m_blocks[block][m_count & kBlockMask] = item;
    ++m_count;
}

GCWorkItem GCWorkList::Take() {
    // An item must be left, as m_position is not compared with m_count. The copy is made before
    // the block can become a spare that a later Push overwrites.
    const GCWorkItem item = At(m_position);
    ++m_position;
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
    if (m_spareCount == m_spareSlots) {
        m_spareSlots = m_spareSlots == 0 ? 16 : m_spareSlots * 2;
        m_spare = static_cast<GCWorkItem**>(
            MemoryManager_Realloc(m_spare, sizeof(GCWorkItem*) * m_spareSlots, __FILE__, __LINE__));
    }
    m_spare[m_spareCount++] = items;
}
