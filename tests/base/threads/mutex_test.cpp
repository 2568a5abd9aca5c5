/*
 * Checks that a mutex can be locked again by its owner, shuts out other threads, and works from
 * its first Lock without Init. A test passes a stack struct holding the mutex through the thread's
 * argument and lets the threads lock on their own. It waits for them before the struct goes out of
 * scope.
 */
#include "base/threads/mutex.h"
#include "base/threads/thread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Constant-initialised, never Init'ed: its first Lock must make the OS lock.
Mutex g_lazyMutex;

struct Contender {
    Mutex* mutex;
    std::atomic<bool> entered{false};
};

int TakeLock(Thread* thread) {
    auto* contender = static_cast<Contender*>(thread->argument);
    contender->mutex->Lock();
    contender->entered = true;
    contender->mutex->Unlock();
    return 0;
}

TEST(Mutex, IsRecursiveForItsOwnerAndExcludesOthersUntilFullyReleased) {
    Mutex mutex("TestMutex");
    EXPECT_TRUE(mutex.Lock());
    EXPECT_TRUE(mutex.Lock());
    mutex.Unlock();

    Contender contender{&mutex};
    Thread thread;
    ASSERT_TRUE(thread.Start(TakeLock, &contender, "Contender", 1));
    // Gives the contender time to reach its Lock; a mutex freed by the first Unlock would let it
    // set entered here.
    Thread_Sleep(20);
    EXPECT_FALSE(contender.entered) << "one Unlock of two Locks released the mutex";

    mutex.Unlock();
    thread.Wait();
    EXPECT_TRUE(contender.entered);
}

struct Counter {
    Mutex* mutex;
    long value = 0;
};

int CountUnderLock(Thread* thread) {
    auto* counter = static_cast<Counter*>(thread->argument);
    for (int i = 0; i < 20000; ++i) {
        counter->mutex->Lock();
        counter->mutex->Lock();
        // A plain long, so an increment is lost if the inner Unlock already lets another thread
        // in.
        ++counter->value;
        counter->mutex->Unlock();
        counter->mutex->Unlock();
    }
    return 0;
}

TEST(Mutex, LockedBeforeInitSerialisesThreads) {
    Counter counter{&g_lazyMutex};
    Thread threads[4];
    for (Thread& thread : threads)
        ASSERT_TRUE(thread.Start(CountUnderLock, &counter, "Counter", 1));
    for (Thread& thread : threads)
        thread.Wait();
    EXPECT_EQ(counter.value, 4 * 20000);
}

} // namespace
