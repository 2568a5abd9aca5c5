// cArray: a table of element pointers {length, items} for the engine's resource tables, with owning
// forms that delete (cOwningArrayDelete) or free (cOwningArrayFree) an element when its entry is
// cleared. An entry may be null. Storage comes from the memory manager; new entries are null.
#pragma once

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_control.h"

#include <cstdint>
#include <utility>

template <typename T> class cArray {
  public:
    cArray() = default;
    cArray(const cArray&) = delete;
    cArray& operator=(const cArray&) = delete;
    // Each owning form clears in its own destructor, while its ClearAt is still the one that runs.
    virtual ~cArray() { Clear(); }

    // Empties entry i (the owning forms release the element first). False when i is outside the
    // length or there is no storage.
    virtual bool ClearAt(int64_t index) {
        if (!Holds(index)) return false;
        m_items[index] = nullptr;
        return true;
    }

    // Shrinking clears every entry from length to the old length - 1; growing adds null entries and
    // releases nothing; 0 frees the storage. False, with the array unchanged, for a negative length
    // or when the storage cannot grow.
    bool SetLength(int64_t length) {
        if (length < 0 || static_cast<uint64_t>(length) > UINT64_MAX / sizeof(T*)) return false;
        if (length == m_length) return true;
        for (int64_t i = length; i < m_length; ++i)
            ClearAt(i);
        if (length == 0) {
            MemoryManager_Free(m_items);
            m_items = nullptr;
            m_length = 0;
            return true;
        }
        const size_t bytes = sizeof(T*) * static_cast<size_t>(length);
        if (length < m_length) {
            // A smaller block that memory refuses is no failure, and is not raised: the larger block,
            // whose surplus entries are already null, serves.
            const MemoryManagerUnraisedScope unraised;
            if (void* items = MemoryManager_Realloc(m_items, bytes, __FILE__, __LINE__))
                m_items = static_cast<T**>(items);
            m_length = length;
            return true;
        }
        T** items = static_cast<T**>(MemoryManager_Realloc(m_items, bytes, __FILE__, __LINE__));
        if (!items) return false;
        for (int64_t i = m_length; i < length; ++i)
            items[i] = nullptr;
        m_items = items;
        m_length = length;
        return true;
    }

    // Clears every entry, frees the storage, length 0.
    void Clear() {
        for (int64_t i = 0; i < m_length; ++i)
            ClearAt(i);
        MemoryManager_Free(m_items);
        m_items = nullptr;
        m_length = 0;
    }

    int64_t Length() const { return m_length; }

    // Exchanges the entries of the two arrays (of the same form), allocating nothing.
    void Swap(cArray& other) {
        std::swap(m_length, other.m_length);
        std::swap(m_items, other.m_items);
    }

    // Null outside the length.
    T* Get(int64_t index) const { return Holds(index) ? m_items[index] : nullptr; }

    // Puts item in entry i, clearing the entry first when it holds another element. False outside the
    // length.
    bool Set(int64_t index, T* item) {
        if (!Holds(index)) return false;
        if (m_items[index] != item) ClearAt(index);
        m_items[index] = item;
        return true;
    }

  protected:
    bool Holds(int64_t index) const { return m_items && index >= 0 && index < m_length; }

    int64_t m_length = 0;
    T** m_items = nullptr;
};

// Deletes an element (through its destructor) when its entry is cleared.
template <typename T> class cOwningArrayDelete : public cArray<T> {
  public:
    cOwningArrayDelete() = default;
    ~cOwningArrayDelete() override { this->Clear(); }

    // The entry is emptied before the element goes, so that its destructor never finds itself listed.
    bool ClearAt(int64_t index) override {
        if (!this->Holds(index)) return false;
        T* item = this->m_items[index];
        this->m_items[index] = nullptr;
        delete item;
        return true;
    }
};

// Gives an element back to the memory manager when its entry is cleared.
template <typename T> class cOwningArrayFree : public cArray<T> {
  public:
    cOwningArrayFree() = default;
    ~cOwningArrayFree() override { this->Clear(); }

    bool ClearAt(int64_t index) override {
        if (!this->Holds(index)) return false;
        T* item = this->m_items[index];
        this->m_items[index] = nullptr;
        MemoryManager_Free(item);
        return true;
    }
};
