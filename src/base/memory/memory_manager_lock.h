// The "MemoryManagerMutex": the one recursive Mutex that serialises the memory manager's shared state.
#pragma once

void MemoryManagerLock_Enter();
void MemoryManagerLock_Leave();

class MemoryManagerLockGuard {
  public:
    MemoryManagerLockGuard() { MemoryManagerLock_Enter(); }
    ~MemoryManagerLockGuard() { MemoryManagerLock_Leave(); }
    MemoryManagerLockGuard(const MemoryManagerLockGuard&) = delete;
    MemoryManagerLockGuard& operator=(const MemoryManagerLockGuard&) = delete;
};
