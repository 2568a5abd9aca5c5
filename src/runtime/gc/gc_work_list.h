// The mark work list: a queue of work items kept in blocks of a fixed size, so that it grows a block at
// a time (nothing is ever copied: a pass that queues a million objects never stalls a step doubling
// one large list) and takes each block back for reuse once marking has taken all of it. Positions
// count from the list's last Clear, so a position noted at a push names the same item until then.
#pragma once

#include <cstdint>

class QXObjectBase;

struct GCWorkItem {
    QXObjectBase* object;
    bool forced;
    // Put on the list by a pass's start from its generation's remembered set, without reading the
    // object: it may be on the list twice, and its age is noted when marking reaches it.
    bool remembered;
};

class GCWorkList {
  public:
    GCWorkList() = default;
    GCWorkList(const GCWorkList&) = delete;
    GCWorkList& operator=(const GCWorkList&) = delete;

    // False, the list as it was, when the heap refused the room for the item.
    [[nodiscard]] bool Push(const GCWorkItem& item);
    // The item at a position in [Position(), Count()).
    GCWorkItem& At(int32_t position) { return m_blocks[position >> kBlockShift][position & kBlockMask]; }
    // The item at the position, which moves past it (a block wholly taken is given back).
    GCWorkItem Take();
    int32_t Count() const { return m_count; }
    int32_t Position() const { return m_position; }
    bool Empty() const { return m_position == m_count; }
    // Drops every item and starts the positions again from 0.
    void Clear();
    // Clear, and gives back every block held (the collector's own list lives as long as the program).
    void Release();

  private:
    static constexpr int32_t kBlockShift = 14; // 16,384 items (256 KB) a block
    static constexpr int32_t kBlockItems = 1 << kBlockShift;
    static constexpr int32_t kBlockMask = kBlockItems - 1;

    void GiveBack(int32_t block);

    GCWorkItem** m_blocks = nullptr; // by position >> kBlockShift; null when not held
    int32_t m_blockSlots = 0;
    int32_t m_count = 0;
    int32_t m_position = 0;
    // Blocks given back, kept for the next ones (fresh memory costs a page fault every 4 KB): the list
    // holds on to the most it has needed, as a single growing array would.
    GCWorkItem** m_spare = nullptr;
    int32_t m_spareCount = 0;
    int32_t m_spareSlots = 0;
};
