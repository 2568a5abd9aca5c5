// CDS_Queue: first in, first out, behind ds_queue ids. The queue is the slots head to end - 1
// (0 <= head <= end <= capacity); enqueue grows by 16 slots when the end reaches the capacity. When a
// dequeue leaves the head above 16 and above end / 2, the items are moved to the front, so a queue in
// long use does not grow without bound. Main thread only.
#pragma once

#include <cstdint>

class DS_GCProxy;
struct RValue;

class CDS_Queue {
  public:
    CDS_Queue() = default;
    ~CDS_Queue();
    CDS_Queue(const CDS_Queue&) = delete;
    CDS_Queue& operator=(const CDS_Queue&) = delete;

    void Enqueue(const RValue* value);
    // Moves the head item into *out (whose old contents are released) and answers true; false, with
    // *out untouched, when empty.
    bool Dequeue(RValue* out);
    // The head or tail item's slot, or null when empty.
    RValue* Head() const;
    RValue* Tail() const;
    int32_t Size() const { return end - head; }
    bool Empty() const { return head == end; }
    // Releases every slot; end, head and capacity 0 while the storage stays (the next enqueue regrows it
    // to 16 slots); detaches the proxy.
    void Clear();
    // A copy of source, positions and stale slots included; null clears; onto itself changes nothing.
    void Assign(const CDS_Queue* source);

    // The text form (version 203): a new memory-manager text the caller frees; null when memory
    // refused it.
    [[nodiscard]] char* WriteString() const;
    // Refills the queue from a text of versions 201 to 203 (legacy: every value read as its string);
    // false, with the queue untouched, for another version or a text refused by the reader.
    [[nodiscard]] bool ReadString(const char* text, bool legacy);

    int32_t end = 0;
    int32_t head = 0;
    int32_t capacity = 0;
    RValue* items = nullptr;
    DS_GCProxy* proxy = nullptr;
};
