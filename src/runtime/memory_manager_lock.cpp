#include "runtime/memory_manager_lock.h"

#include <mutex>

namespace {
// Constant-initialised and never destroyed: allocations run during static start-up and after exit
// handlers have begun.
union LockStorage {
    constexpr LockStorage() : mutex() {}
    ~LockStorage() {}
    std::recursive_mutex mutex;
};
constinit LockStorage s_lock;
} // namespace

void MemoryManagerLock_Enter() {
    s_lock.mutex.lock();
}
void MemoryManagerLock_Leave() {
    s_lock.mutex.unlock();
}
