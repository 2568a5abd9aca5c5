// CDS_Priority: values with priorities behind ds_priority ids, taken out by the highest or lowest
// priority. Entry i is (values[i], priorities[i]), unordered; selection is a linear scan (ties go to
// the lowest index) and a removal moves the last entry into the freed place. Both arrays grow together
// by 16 slots. Main thread only.
#pragma once

#include <cstdint>

class DS_GCProxy;
struct RValue;

class CDS_Priority {
  public:
    CDS_Priority() = default;
    ~CDS_Priority();
    CDS_Priority(const CDS_Priority&) = delete;
    CDS_Priority& operator=(const CDS_Priority&) = delete;

    void Add(const RValue* value, const RValue* priority);
    // The first entry whose value compares equal to value gets a copy of priority; nothing when none.
    void ChangePriority(const RValue* value, const RValue* priority);
    // The priority slot of the first entry whose value compares equal, or null.
    RValue* FindPriority(const RValue* value) const;
    // Removes the first entry whose value compares equal; nothing when none.
    void DeleteValue(const RValue* value);
    // The value slot of the entry with the highest / lowest priority, or null when empty.
    RValue* FindMax() const;
    RValue* FindMin() const;
    // *out becomes the number 0 (its old contents released); when not empty it then receives the
    // value with the highest / lowest priority, and that entry is removed.
    void DeleteMax(RValue* out);
    void DeleteMin(RValue* out);
    int32_t Size() const { return count; }
    bool Empty() const { return count == 0; }
    // Releases every slot of both arrays, frees them and detaches the proxy.
    void Clear();
    // A copy of source, stale slots included; null clears; a copy onto itself changes nothing.
    void Assign(const CDS_Priority* source);

    // The text form (version 503): a new memory-manager text the caller frees; null when memory
    // refused it.
    [[nodiscard]] char* WriteString() const;
    // Refills the queue from a text of versions 501 to 503 (legacy: every value read as its string);
    // false, with the queue untouched, for another version or a text refused by the reader.
    [[nodiscard]] bool ReadString(const char* text, bool legacy);

    int32_t count = 0;
    int32_t valueCapacity = 0;
    RValue* values = nullptr;
    int32_t priorityCapacity = 0;
    RValue* priorities = nullptr;
    DS_GCProxy* proxy = nullptr;

  private:
    // The index of the best priority by sign (+1 highest, -1 lowest), -1 when empty.
    int32_t Best(int32_t sign) const;
    int32_t IndexOf(const RValue* value) const;
    void RemoveAt(int32_t index);
};
