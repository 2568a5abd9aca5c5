// Refuses one memory request of the calling thread for a scope (the next, or the one after `served`
// more), answered with null or raised as std::bad_alloc from the out-of-memory handler (as a game's
// handler raises its script error); every later request is served, so what the refused call left can
// be checked on a working heap. The console's report is kept quiet meanwhile.
#pragma once

#include "base/console/console.h"
#include "base/memory/memory_manager_control.h"

#include <cstdint>
#include <new>

class ScopedNextRefusal {
  public:
    enum class Answer { Null, Raised };

    explicit ScopedNextRefusal(Answer answer, int64_t served = 0)
        : m_console(ReleaseConsole().IsAvailable()) {
        ReleaseConsole().SetAvailable(false);
        MemoryManager_SetOutOfMemoryHandler(answer == Answer::Raised ? Raise : Serve);
        MemoryManager_SetThreadHeapCountdown(served);
    }
    ~ScopedNextRefusal() {
        MemoryManager_SetThreadHeapCountdown(-1);
        MemoryManager_SetOutOfMemoryHandler(nullptr);
        ReleaseConsole().SetAvailable(m_console);
    }
    ScopedNextRefusal(const ScopedNextRefusal&) = delete;
    ScopedNextRefusal& operator=(const ScopedNextRefusal&) = delete;

  private:
    static void Serve(const char*, int) { MemoryManager_SetThreadHeapCountdown(-1); }
    static void Raise(const char*, int) {
        MemoryManager_SetThreadHeapCountdown(-1);
        throw std::bad_alloc();
    }

    bool m_console;
};
