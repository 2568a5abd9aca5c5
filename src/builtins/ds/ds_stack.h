// CDS_Stack: last in, first out, behind ds_stack ids. Items 0 to count - 1, the top at count - 1;
// grows by 16 slots when full; Clear frees the storage. Main thread only.
#pragma once

#include <cstdint>

class DS_GCProxy;
struct RValue;

class CDS_Stack {
  public:
    CDS_Stack() = default;
    ~CDS_Stack();
    CDS_Stack(const CDS_Stack&) = delete;
    CDS_Stack& operator=(const CDS_Stack&) = delete;

    void Push(const RValue* value);
    // Moves the top item into *out (whose old contents are released) and answers true; false, with
    // *out untouched, when empty.
    bool Pop(RValue* out);
    // The top item's slot, or null when empty.
    RValue* Top() const;
    int32_t Size() const { return count; }
    bool Empty() const { return count == 0; }
    // Releases every item, frees the storage and detaches the proxy.
    void Clear();
    // A copy of source, stale slots included; null clears; a copy onto itself changes nothing.
    void Assign(const CDS_Stack* source);

    // The text form (version 103): a new memory-manager text the caller frees; null when memory
    // refused it.
    [[nodiscard]] char* WriteString() const;
    // Refills the stack from a text of versions 101 to 103 (legacy: every value read as its string);
    // false, with the stack untouched, for another version or a text refused by the reader.
    [[nodiscard]] bool ReadString(const char* text, bool legacy);

    int32_t count = 0;
    int32_t capacity = 0;
    RValue* items = nullptr;
    DS_GCProxy* proxy = nullptr;
};
