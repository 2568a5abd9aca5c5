// The "Debugger Thread": serves the link every 16 ms while a modal dialog blocks the main thread. The
// main thread touches no link state until it stops the thread; the stop flag is guarded by the
// thread's own "TermMutex". The thread may run script code (watches), so the collector's thread is held
// off meanwhile: it frees nothing while script code runs on a thread that is not the main thread.
#include "debug/link/debug_link.h"
#include "debug/link/debug_link_state.h"
#include "debug/profiler.h"

#include "base/threads/mutex.h"
#include "base/threads/thread.h"
#include "runtime/gc/gc_thread.h"
#include "script/vm/vm_debugger.h"

namespace {

constexpr int kServeIntervalMs = 16;

bool StopAsked(Thread* thread) {
    thread->termMutex->Lock();
    const bool stop = thread->stop;
    thread->termMutex->Unlock();
    return stop;
}

int ServeWhileModal(Thread* thread) {
    while (!StopAsked(thread)) {
        VM_RemoveBreakpointPatches();
        Debug_ServeServer();
        if (!g_DebugLink.restartPending) VM_ApplyBreakpointPatches();
        Thread_Sleep(kServeIntervalMs);
    }
    return 0;
}

} // namespace

void Debugger_StartModalThread() {
    DebugLinkState& link = g_DebugLink;
    g_Profiler.Suspend(true);
    if (link.modalThread != nullptr || link.server == nullptr) return;
    auto* thread = new Thread;
    thread->termMutex = new Mutex("TermMutex");
    GC_HoldThread(true);
    if (!thread->Start(ServeWhileModal, nullptr, "Debugger Thread", 1)) {
        GC_HoldThread(false);
        delete thread->termMutex;
        delete thread;
        return;
    }
    link.modalThread = thread;
}

void Debugger_StopModalThread() {
    DebugLinkState& link = g_DebugLink;
    g_Profiler.Suspend(false);
    Thread* thread = link.modalThread;
    if (thread == nullptr) return;
    thread->termMutex->Lock();
    thread->stop = true;
    thread->termMutex->Unlock();
    thread->Wait();
    GC_HoldThread(false);
    delete thread->termMutex;
    delete thread;
    link.modalThread = nullptr;
}
