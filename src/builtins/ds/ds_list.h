// CDS_List: the indexed, growable sequence behind ds_list ids.
//
// Items 0 to count - 1 are the list; slots beyond hold whatever was last left there. Appending grows
// the storage by the larger of 16 and an eighth of the capacity (so 16, 32, ... 128, then 144, 162);
// insert and set past the end grow to the needed count + 16. Values are held as counted copies
// (ds_value.h); searches compare with the ds precision, so a number and a string that reads as it are
// equal. Out-of-range indices of insert, replace, delete and get are ignored. Main thread only (Clear
// takes DsMutex itself).
#pragma once

#include "builtins/ds/ds_nested.h"

#include <cstdint>

class DS_GCProxy;
struct RValue;

class CDS_List : public DsNestable {
  public:
    CDS_List() = default;
    // Clear, then frees the storage.
    ~CDS_List();

    void Add(const RValue* value);
    // Adds the n values in order, the room for all of them made first (as large as the adds one by
    // one would make it); false, with the list as it was, when that room is refused.
    [[nodiscard]] bool AddAll(const RValue* values, int32_t n);
    // Grows the storage to at least slots, so that a known number of Adds resizes it once; nothing
    // when it is that large already or cannot grow.
    void Reserve(int32_t slots);
    // Nothing when index < 0 or index > count; else the items from index move up by one.
    void Insert(int32_t index, const RValue* value);
    // A negative index raises "DS_LIST index is negative (%d)\n" and does nothing else. An index at or
    // past the count makes the count index + 1 (the new items read as the number 0). *previous (when
    // given) receives the slot's old value. False when nothing was stored (a negative index, or the
    // room past the end refused, with the list as it was).
    bool Set(int32_t index, const RValue* value, RValue* previous = nullptr);
    // Replaces an existing item; nothing outside 0..count - 1.
    void Replace(int32_t index, const RValue* value);
    // Removes an existing item, moving the later ones down; the vacated last slot becomes the number 0.
    void Delete(int32_t index);
    // The first index whose item compares equal to value; -1 when none.
    int32_t FindIndex(const RValue* value) const;
    // The item's slot; null outside 0..count - 1.
    RValue* GetItem(int32_t index) const;
    int32_t Size() const { return count; }
    bool Empty() const { return count == 0; }

    // Under DsMutex: destroys the nested containers of marked items that this list owns, releases
    // every item and detaches the proxy. The storage and the capacity stay.
    void Clear();
    // Makes this list a copy of source, storage and stale slots included, marks included (but not the
    // ownership of the marked containers); null clears it; a copy onto itself changes nothing.
    void Assign(const CDS_List* source);
    // Sorts the items ascending or descending (ds_value.h's comparison; equal items in any order).
    void Sort(bool ascending);
    // 8 x count swaps of two items drawn with the engine's random generator.
    void Shuffle();

    // The text form (version 303): a new memory-manager text the caller frees; null when memory
    // refused it.
    [[nodiscard]] char* WriteString() const;
    // Refills the list from a text of versions 301 to 303 (legacy: every value read as its string);
    // false, with the list untouched, for another version or a text refused by the reader.
    [[nodiscard]] bool ReadString(const char* text, bool legacy);

    int32_t count = 0;
    int32_t capacity = 0;
    RValue* items = nullptr;
    DS_GCProxy* proxy = nullptr;

  private:
    // Resizes the storage to slots; false, changing nothing, when it cannot.
    [[nodiscard]] bool Resize(int64_t slots);
    void Store(RValue* slot, const RValue* value);
    // Makes the proxy a store of value needs, the one request a store makes, as the map does: before
    // the items move or the count grows, so that its refusal leaves the list as it was.
    void ProxyFor(const RValue* value);
};

// The list of a live id; otherwise raises "Data structure with index does not exist." and answers null.
// For the built-ins that fill lists they are given; takes no lock: hold DsMutex (DsMutexLock) across
// the lookup and the filling, since extension threads grow the list table and change lists.
CDS_List* DS_GetList(int32_t id);
