#include "runner/window/message_pump.h"

#include <atomic>

#include "base/threads/thread.h"
#include "platform/system/stop_signals.h"
#include "platform/window/window.h"
#include "runner/state/runner_state.h"
#include "runner/window/window_proc.h"

namespace {

PlatformWindow* g_mainWindow = nullptr;
WindowProcedure g_procedure = nullptr;
std::atomic<bool> g_quitPosted{false};

} // namespace

void Runner_SetMainWindow(PlatformWindow* window, WindowProcedure procedure) {
    g_mainWindow = window;
    g_procedure = procedure;
}

bool Runner_ProcessMessages() {
    if (!Thread_IsMainThread()) return false;
    if (g_mainWindow != nullptr) {
        PlatformWindow_PumpEvents(g_mainWindow);
        WindowEvent event;
        while (PlatformWindow_NextEvent(g_mainWindow, &event)) {
            if (g_procedure != nullptr) g_procedure(event);
        }
    }
    // SIGTERM and SIGINT close the game as the window's close button does, window or none.
    if (PlatformStopSignals_Take()) {
        WindowEvent close;
        close.kind = WindowEventKind::Close;
        (g_procedure != nullptr ? g_procedure : Window_Proc)(close);
    }
    // The quit request comes after every other message, as it does in a window-system queue.
    if (!g_quitPosted.exchange(false, std::memory_order_acq_rel)) return false;
    Runner_Running = false;
    Runner_QuitSeen = true;
    return true;
}

void Runner_PostQuit() {
    g_quitPosted.store(true, std::memory_order_release);
}
