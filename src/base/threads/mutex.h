// Mutex: the engine's one lock type. Recursive for its owning thread. Its OS lock comes from the C
// heap, never from the memory manager (which itself locks a Mutex), and is made on first use when
// neither the constructor nor Init has made it yet, so a Mutex with static storage is safe to lock
// during static initialisation. The name says what the lock guards; it is not stored.
#pragma once

#include <atomic>

struct PlatformMutex;

class Mutex {
  public:
    constexpr Mutex() = default;
    explicit Mutex(const char* name);
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Creates the OS lock unless it already exists.
    void Init(const char* name);
    // Enters the lock (waiting for another owner); always answers true.
    bool Lock();
    void Unlock();

  private:
    PlatformMutex* Section();

    std::atomic<PlatformMutex*> m_section{nullptr};
};
