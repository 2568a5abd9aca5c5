#include "base/memory/memory_manager_lock.h"

#include "base/threads/mutex.h"

namespace {
// Constant-initialised and never destroyed: allocations run during static start-up and after exit
// handlers have begun. The mutex makes its lock on first use.
union LockStorage {
    constexpr LockStorage() : mutex() {}
    ~LockStorage() {}
    Mutex mutex;
};
constinit LockStorage s_lock;
} // namespace

void MemoryManagerLock_Enter() {
    s_lock.mutex.Lock();
}
void MemoryManagerLock_Leave() {
    s_lock.mutex.Unlock();
}
