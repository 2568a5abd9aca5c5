#pragma once
// The block a call lays its arguments out in. A short block lives in the caller's frame; a longer one
// (script_execute_ext passes every element of an array) comes from the heap, so no argument count can
// run the native stack out. Data() is null when the heap block cannot be had: the out-of-memory report
// has then run and the caller makes no call.

#include <cstddef>
#include <cstdint>

#include "base/memory/memory_manager.h"

template <typename T, int32_t kInlineCount = 32>
class ArgumentBlock {
  public:
    explicit ArgumentBlock(int32_t count) {
        if (count <= kInlineCount) return;
        m_heap = static_cast<T*>(
            MemoryManager_Alloc(sizeof(T) * static_cast<size_t>(count), __FILE__, __LINE__, false));
        m_data = m_heap;
    }
    ~ArgumentBlock() {
        if (m_heap != nullptr) MemoryManager_Free(m_heap);
    }
    ArgumentBlock(const ArgumentBlock&) = delete;
    ArgumentBlock& operator=(const ArgumentBlock&) = delete;

    T* Data() const { return m_data; }

  private:
    T m_inline[kInlineCount];
    T* m_heap = nullptr;
    T* m_data = m_inline;
};
