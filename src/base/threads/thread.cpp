/*
 * Starts and joins threads through a caller-owned record, and wraps thread-local slots, sleeping
 * and the main-thread test. Start fills the record before creating the thread, whose entry routine
 * reads it, runs the function and finally clears running. The record must therefore outlive that
 * last store.
 */
#include "base/threads/thread.h"

#include <cstring>
#include <thread>

#include "platform/system/platform_clock.h"
#include "platform/system/platform_thread.h"

int g_ThreadTlsSlot = -1;

namespace {

std::atomic<std::thread::id> g_mainThread{};

void Trampoline(void* raw) {
    auto* thread = static_cast<Thread*>(raw);
    // The slot is -1 until allocated, and setting it then would use an invalid index.
    if (g_ThreadTlsSlot >= 0) Thread_TlsSetValue(g_ThreadTlsSlot, nullptr);
    if (thread->name[0] != '\0') PlatformThread_SetCurrentName(thread->name);
    thread->function(thread);
    thread->running.store(false, std::memory_order_release);
}

PlatformThreadPriority PriorityOf(int priority) {
    switch (priority) {
    case 0:
        return PlatformThreadPriority::BelowNormal;
    case 1:
        return PlatformThreadPriority::Normal;
    case 2:
        return PlatformThreadPriority::TimeCritical;
    default:
        return PlatformThreadPriority::Default;
    }
}

} // namespace

bool Thread::Start(ThreadFunction threadFunction, void* threadArgument, const char* threadName, int priority) {
    std::memset(name, 0, sizeof name);
    if (threadName != nullptr) std::strncpy(name, threadName, sizeof name - 1);
    argument = threadArgument;
    function = threadFunction;
    // Set before creation: a thread that ends quickly clears running itself, and a later store
    // here would overwrite that.
    running.store(true, std::memory_order_release);
    PlatformThreadHandle made = 0;
    const int error = PlatformThread_Create(&made, Trampoline, this, PriorityOf(priority));
    if (error != 0) {
        lastError = static_cast<uint32_t>(error);
        running.store(false, std::memory_order_release);
        return false;
    }
    // The new thread may already be running by now, so its function cannot rely on handle being
    // set.
    handle = made;
    return true;
}

void Thread::Wait() {
    if (handle == 0) return;
    PlatformThread_Join(handle);
    // Clearing the handle makes a second Wait return at once instead of joining twice.
    handle = 0;
}

int Thread_TlsAlloc() {
    return PlatformTls_Alloc();
}

void Thread_TlsSetValue(int slot, void* value) {
    PlatformTls_Set(slot, value);
}

void* Thread_TlsGetValue(int slot) {
    return PlatformTls_Get(slot);
}

void Thread_Sleep(int milliseconds) {
    // Widening before the multiplication keeps long waits from overflowing int.
    PlatformClock_Wait(static_cast<int64_t>(milliseconds) * 1000);
}

void Thread_RecordMainThread() {
    g_mainThread.store(std::this_thread::get_id(), std::memory_order_release);
}

bool Thread_IsMainThread() {
    return g_mainThread.load(std::memory_order_acquire) == std::this_thread::get_id();
}
