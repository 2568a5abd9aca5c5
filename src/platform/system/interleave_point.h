// Interleaving points: places in one thread's work where another thread may run at any time, named so
// that a test can run that other thread's steps right there, on this thread, and show what they see
// (or change) at that moment without depending on a scheduler. A point is a global of the module that
// reaches it; unless a test set a step, reaching it costs one load.
#pragma once

#include <atomic>

class InterleavePoint {
  public:
    using Step = void (*)();

    // Tests: runs step each time the point is reached, on the thread that reaches it; null stops it.
    void Set(Step step) { m_step.store(step, std::memory_order_release); }

    void Reach() const {
        if (const Step step = m_step.load(std::memory_order_acquire)) step();
    }

  private:
    std::atomic<Step> m_step{nullptr};
};
