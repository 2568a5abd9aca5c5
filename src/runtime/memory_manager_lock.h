// The "MemoryManagerMutex": the one recursive lock that serialises the memory manager's pools and state.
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
