// A thread's first use of the pools registers its list without entering the dynamic loader.
//
// A C++ thread-local with a destructor registers that destructor on first use through
// __cxa_thread_atexit_impl, which takes the loader's lock. A thread that did so under the manager's lock
// could wait for the loader's lock while another thread holds it running a library's constructors
// (dlopen of a driver) and waits in operator new for the manager's lock. This program stands in for the
// C library's registration to see every such call, and forwards it.
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_control.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>

namespace {

using ThreadExitRegistration = int (*)(void (*)(void*), void*, void*);

std::atomic<ThreadExitRegistration> s_registerThreadExit{nullptr};
// Registrations seen on the thread under watch.
std::atomic<int> s_watchedRegistrations{0};
thread_local bool t_watched = false;

} // namespace

extern "C" int __cxa_thread_atexit_impl(void (*destructor)(void*), void* object, void* owner) {
    ThreadExitRegistration forward = s_registerThreadExit.load();
    if (forward == nullptr) {
        forward = reinterpret_cast<ThreadExitRegistration>(dlsym(RTLD_NEXT, "__cxa_thread_atexit_impl"));
        s_registerThreadExit.store(forward);
    }
    if (t_watched) s_watchedRegistrations.fetch_add(1);
    return forward(destructor, object, owner);
}

namespace {

enum class FirstUse { Allocation, FreeOfAnotherThreadsBlock };

struct WatchedThread {
    FirstUse use;
    void* foreign;
    void* kept;
};

// Runs on a thread of its own, made without the engine so that nothing of it has used the pools yet.
void* UseThePoolsFirst(void* raw) {
    auto* run = static_cast<WatchedThread*>(raw);
    t_watched = true;
    if (run->use == FirstUse::Allocation) {
        run->kept = MemoryManager_Alloc(64, __FILE__, __LINE__, false);
        MemoryManager_Free(run->kept);
    } else {
        MemoryManager_Free(run->foreign);
    }
    return nullptr;
}

TEST(ThreadCacheRegistration, AThreadsFirstUseOfThePoolsRegistersNoThreadExitDestructor) {
    MemoryManager_Enable();
    for (FirstUse use : {FirstUse::Allocation, FirstUse::FreeOfAnotherThreadsBlock}) {
        // A block of this thread's: the other thread has met no pool block, so its free takes the lock.
        WatchedThread run{use, MemoryManager_Alloc(64, __FILE__, __LINE__, false), nullptr};
        s_watchedRegistrations = 0;
        pthread_t thread;
        ASSERT_EQ(pthread_create(&thread, nullptr, UseThePoolsFirst, &run), 0);
        pthread_join(thread, nullptr);
        EXPECT_EQ(s_watchedRegistrations.load(), 0) << static_cast<int>(use);
        if (use == FirstUse::Allocation) MemoryManager_Free(run.foreign);
    }
}

} // namespace
