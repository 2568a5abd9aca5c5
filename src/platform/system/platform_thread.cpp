/*
 * Wraps pthread mutexes, threads and thread-local slots, and counts the processors open to the
 * caller. A start hands a heap StartBlock from PlatformThread_Create to Trampoline, which copies
 * and frees it, applies the priority from inside the new thread and then runs the entry. Threads
 * start joinable, so each needs one PlatformThread_Join to release its resources.
 */
#include "platform/system/platform_thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

struct PlatformMutex {
    pthread_mutex_t mutex;
};

// Does not return null: running out of memory ends the process.
PlatformMutex* PlatformMutex_Create() {
    auto* m = static_cast<PlatformMutex*>(std::malloc(sizeof(PlatformMutex)));
    if (m == nullptr) {
        std::fputs("PlatformMutex_Create: out of memory\n", stderr);
        std::abort();
    }
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // The owning thread may lock again without blocking itself, and must unlock as many times as
    // it locked.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    return m;
}

void PlatformMutex_Destroy(PlatformMutex* mutex) {
    if (mutex == nullptr) return;
    // No thread may hold the mutex or wait for it at this point.
    pthread_mutex_destroy(&mutex->mutex);
    std::free(mutex);
}

void PlatformMutex_Lock(PlatformMutex* mutex) {
    pthread_mutex_lock(&mutex->mutex);
}

void PlatformMutex_Unlock(PlatformMutex* mutex) {
    pthread_mutex_unlock(&mutex->mutex);
}

namespace {

// Lives on the heap because the new thread may read it after PlatformThread_Create has returned.
struct StartBlock {
    PlatformThreadEntry entry;
    void* argument;
    PlatformThreadPriority priority;
};

// Linux keeps a nice value per thread; "normal" is the process's own (its main thread's) value.
void ApplyPriority(PlatformThreadPriority priority) {
    if (priority == PlatformThreadPriority::Default) return;
    const int normal = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    int nice = normal;
    // 19 is the weakest nice value Linux has, so 19 stays 19 while 0 becomes 1.
    if (priority == PlatformThreadPriority::BelowNormal) nice = normal + 1 > 19 ? 19 : normal + 1;
    if (priority == PlatformThreadPriority::TimeCritical) nice = -20;
    // Raising priority needs privileges; without them the thread keeps what it inherited.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice);
}

void* Trampoline(void* raw) {
    StartBlock block = *static_cast<StartBlock*>(raw);
    std::free(raw);
    ApplyPriority(block.priority);
    block.entry(block.argument);
    return nullptr;
}

} // namespace

int PlatformThread_Create(PlatformThreadHandle* handle, PlatformThreadEntry entry, void* argument,
                          PlatformThreadPriority priority) {
    auto* block = static_cast<StartBlock*>(std::malloc(sizeof(StartBlock)));
    if (block == nullptr) return ENOMEM;
    *block = StartBlock{entry, argument, priority};
    pthread_t thread;
    const int error = pthread_create(&thread, nullptr, Trampoline, block);
    if (error != 0) {
        // Trampoline did not run, so the block still belongs to this function.
        std::free(block);
        return error;
    }
    static_assert(sizeof(pthread_t) <= sizeof(PlatformThreadHandle));
    *handle = static_cast<PlatformThreadHandle>(thread);
    return 0;
}

void PlatformThread_SetCurrentName(const char* name) {
    // Linux takes names of at most 15 bytes and a NUL and refuses longer ones, so they are cut.
    // The zero fill supplies the NUL that strncpy leaves out when it cuts.
    char shortName[16] = {};
    std::strncpy(shortName, name, sizeof shortName - 1);
    pthread_setname_np(pthread_self(), shortName);
}

void PlatformThread_Join(PlatformThreadHandle handle) {
    pthread_join(static_cast<pthread_t>(handle), nullptr);
}

// At a thread's end atThreadEnd runs with that thread's value, but only if the value is not null.
int PlatformTls_Alloc(void (*atThreadEnd)(void* value)) {
    pthread_key_t key;
    if (pthread_key_create(&key, atThreadEnd) != 0) return -1;
    return static_cast<int>(key);
}

void PlatformTls_Set(int slot, void* value) {
    pthread_setspecific(static_cast<pthread_key_t>(slot), value);
}

void* PlatformTls_Get(int slot) {
    return pthread_getspecific(static_cast<pthread_key_t>(slot));
}

int PlatformThread_UsableHardwareThreads() {
    cpu_set_t usable;
    CPU_ZERO(&usable);
    // The affinity mask can be smaller than the machine: a thread pinned to 2 of 16 processors
    // gets 2.
    if (sched_getaffinity(0, sizeof usable, &usable) == 0 && CPU_COUNT(&usable) > 0) return CPU_COUNT(&usable);
    const unsigned machine = std::thread::hardware_concurrency();
    // hardware_concurrency may answer 0 for unknown, so the result is at least 1.
    return machine > 0 ? static_cast<int>(machine) : 1;
}
