/*
 * Runs real threads and checks what they see of themselves: their record, their thread-local slot,
 * their nice value and their name. The thread functions write what they find into a struct or
 * string passed as the argument, and the tests compare it after Wait. The stop test also shares a
 * flag guarded by the termination mutex, while the priority test starts a child from a thread that
 * already runs below normal.
 */
#include "base/threads/mutex.h"
#include "base/threads/thread.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>

namespace {

// On Linux a nice value belongs to a thread, so the thread id is passed rather than the process
// id.
int OwnNice() {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

struct Worker {
    std::atomic<int> passes{0};
    Thread* seenRecord = nullptr;
    // Starts as neither the null a new thread should find nor the 1 its parent stores, so a slot
    // that was not read shows up.
    void* seenSlot = reinterpret_cast<void*>(-1);
};

// Runs until asked to stop, reading the stop flag under the termination mutex as owners expect.
int RunUntilStopped(Thread* thread) {
    auto* worker = static_cast<Worker*>(thread->argument);
    worker->seenRecord = thread;
    worker->seenSlot = Thread_TlsGetValue(g_ThreadTlsSlot);
    for (;;) {
        thread->termMutex->Lock();
        const bool stop = thread->stop;
        thread->termMutex->Unlock();
        if (stop) return 7;
        ++worker->passes;
        Thread_Sleep(1);
    }
}

TEST(Thread, RunsWithItsRecordStopsOnRequestAndClearsRunning) {
    if (g_ThreadTlsSlot < 0) g_ThreadTlsSlot = Thread_TlsAlloc();
    ASSERT_GE(g_ThreadTlsSlot, 0);
    // The parent's own value: the worker must still read null, and the 1 must be there again after
    // the join.
    Thread_TlsSetValue(g_ThreadTlsSlot, reinterpret_cast<void*>(1));

    Mutex termMutex("TermMutex");
    Worker worker;
    Thread thread;
    thread.termMutex = &termMutex;
    ASSERT_TRUE(thread.Start(RunUntilStopped, &worker, "Worker", 1));
    EXPECT_TRUE(thread.running);
    // Two passes mean the worker saw the flag unset at least twice, so the later return is caused
    // by the request.
    while (worker.passes < 2)
        Thread_Sleep(1);

    termMutex.Lock();
    thread.stop = true;
    termMutex.Unlock();
    thread.Wait();

    EXPECT_FALSE(thread.running);
    EXPECT_EQ(worker.seenRecord, &thread);
    EXPECT_EQ(worker.seenSlot, nullptr);
    EXPECT_EQ(Thread_TlsGetValue(g_ThreadTlsSlot), reinterpret_cast<void*>(1));
    thread.Wait(); // a second join does nothing
}

struct PriorityProbe {
    int childPriority;
    int childNice = 0;
    int parentNice = 0;
};

int RecordNice(Thread* thread) {
    static_cast<PriorityProbe*>(thread->argument)->childNice = OwnNice();
    return 0;
}

// Runs below normal and starts a child, so "default" (inherit) and "normal" differ.
int StartChild(Thread* thread) {
    auto* probe = static_cast<PriorityProbe*>(thread->argument);
    probe->parentNice = OwnNice();
    Thread child;
    // The child's record is a local of this frame, so it is joined before the return.
    if (child.Start(RecordNice, probe, "Child", probe->childPriority)) child.Wait();
    return 0;
}

TEST(Thread, PriorityZeroIsBelowNormalOneIsNormalOthersInherit) {
    const int normal = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    // Below normal is one step lower, but never below the lowest priority there is.
    const int below = std::min(normal + 1, 19);
    struct Case {
        int priority;
        int expectedNice;
    };
    // With a normal nice value of 0, below is 1: priority 0 gives 1, priority 1 gives 0, and 3 and
    // -1 take over the parent's 1.
    for (const Case& c : {Case{0, below}, Case{1, normal}, Case{3, below}, Case{-1, below}}) {
        PriorityProbe probe{c.priority};
        Thread parent;
        ASSERT_TRUE(parent.Start(StartChild, &probe, "Parent", 0));
        parent.Wait();
        EXPECT_EQ(probe.parentNice, below);
        EXPECT_EQ(probe.childNice, c.expectedNice) << "priority " << c.priority;
    }
}

int RecordName(Thread* thread) {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    *static_cast<std::string*>(thread->argument) = name;
    return 0;
}

// The OS keeps 15 bytes of a name: the job workers show as "Job Worker Thre".
TEST(Thread, TheThreadCarriesItsNameAsTheOSKeepsIt) {
    struct Case {
        const char* given;
        const char* shown;
    };
    for (const Case& c : {Case{"Job Worker Thread", "Job Worker Thre"}, Case{"GC Thread", "GC Thread"}}) {
        std::string seen;
        Thread thread;
        ASSERT_TRUE(thread.Start(RecordName, &seen, c.given, 1));
        thread.Wait();
        EXPECT_EQ(seen, c.shown);
    }
}

} // namespace
