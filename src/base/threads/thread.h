// Thread: the record through which every background thread of the engine is started and joined.
// The owner makes the record (zeroed, as declared here) and its termination mutex, asks the thread
// to finish by setting stop under that mutex, and joins it with Wait.
#pragma once

#include <atomic>
#include <cstdint>

class Mutex;
struct Thread;

// Runs on the new thread with the record itself; its result is the thread's exit code.
using ThreadFunction = int (*)(Thread* thread);

struct Thread {
    uint64_t handle = 0;
    uint32_t lastError = 0; // the OS error code when Start failed
    bool stop = false;      // guarded by termMutex
    std::atomic<bool> running{false};
    void* argument = nullptr;
    ThreadFunction function = nullptr;
    Mutex* termMutex = nullptr; // "TermMutex", made by the owner with the record
    char name[16] = {};         // as the OS keeps it: at most 15 bytes

    // Starts function(this) on a new thread. priority: 0 below normal, 1 normal, 2 time critical,
    // anything else the default. The thread takes the name (null: none) as the OS shows it, cut to its
    // first 15 bytes. Answers false, with lastError set and running clear, when the thread cannot be
    // made.
    [[nodiscard]] bool Start(ThreadFunction threadFunction, void* threadArgument, const char* name, int priority);
    // Waits without time-out for the thread to end; returns at once when none was started.
    void Wait();
};

// The thread-local slot of the start-up: 1 on the main thread, null on threads started through
// Thread::Start; -1 until allocated.
extern int g_ThreadTlsSlot;

// Answers a new thread-local slot, or -1 when none is left.
[[nodiscard]] int Thread_TlsAlloc();
void Thread_TlsSetValue(int slot, void* value);
void* Thread_TlsGetValue(int slot);
void Thread_Sleep(int milliseconds);

// Records the calling thread as the main thread (the first thing the process does).
void Thread_RecordMainThread();
// True on the recorded main thread; false everywhere before one is recorded.
bool Thread_IsMainThread();
