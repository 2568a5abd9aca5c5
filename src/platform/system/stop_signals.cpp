/*
 * Turns SIGTERM and SIGINT into one flag that the handler sets and ordinary code polls or takes.
 */
#include "platform/system/stop_signals.h"

#include <atomic>
#include <csignal>

namespace {

std::atomic<bool> g_stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler may only touch a lock-free flag");

void OnStopSignal(int) {
    g_stopRequested.store(true, std::memory_order_release);
}

} // namespace

void PlatformStopSignals_Install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    // Interrupted system calls restart: the waits poll the flag rather than rely on EINTR.
    action.sa_flags = SA_RESTART;
    // Nothing extra is blocked during the handler; a lone atomic store tolerates interruption by
    // the other signal.
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool PlatformStopSignals_Pending() {
    return g_stopRequested.load(std::memory_order_acquire);
}

bool PlatformStopSignals_Take() {
    // Reading and clearing in one step loses no signal arriving in between; two signals before a
    // take yield one true.
    return g_stopRequested.exchange(false, std::memory_order_acq_rel);
}
