// Faulting in, beside the caller, the memory that the C library's heap grows into while the caller
// builds a large structure of small blocks (a parsed document). Each fresh page costs a fault the first
// time it is written; taken one by one on the building thread, those faults cost about as much as the
// allocations themselves. While a warming lives, the heap grows in larger steps and a thread of its
// own writes each new stretch in ahead of the caller, so that the caller's first writes find the pages
// there. Only pages that the heap has already taken are touched, and no further than the expected
// growth: pages the caller would have faulted in itself.
#pragma once

#include <cstddef>

struct SystemHeapWarmingState;

// Main thread; not nested. An expected growth of less than a few megabytes starts nothing, nor does a
// build whose heap is not the C library's own.
class SystemHeapWarming {
  public:
    explicit SystemHeapWarming(size_t expectedBytes);
    // Stops the thread (it ends its current stretch first) and returns the heap to its usual steps.
    ~SystemHeapWarming();
    SystemHeapWarming(const SystemHeapWarming&) = delete;
    SystemHeapWarming& operator=(const SystemHeapWarming&) = delete;

  private:
    SystemHeapWarmingState* m_state = nullptr;
};
