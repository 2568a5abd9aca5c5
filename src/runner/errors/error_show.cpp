/*
 * Shows an error's text, records it and, when it is fatal, arranges the end of the game: abort is
 * settled first by the option, then by the dialog's answer, and g_ErrorIgnore then silences later
 * calls.
 */
#include "runner/errors/error_show.h"

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "input/input_access.h"
#include "instance/instances/run_pending.h"
#include "loader/game_options.h"
#include "runner/errors/error_dialog.h"
#include "runner/window/message_pump.h"
#include "runtime/state/runner_settings.h"
#include "runtime/values/ref_string.h"

bool g_ErrorIgnore = false;
bool g_ErrorInsideHandler = false;

namespace {

constexpr int32_t kEndAfterError = -400;

void SetLastError(const char* text) {
    auto* record = static_cast<RefCountedString*>(
        MemoryManager_Alloc(sizeof(RefCountedString), __FILE__, __LINE__, true));
    if (record != nullptr) RefCountedString_Create(record, text);
    // Released only after the new record is made, so a text that points into the old record can
    // still be read; a refused allocation leaves g_ErrorLast null.
    RefCountedString_Release(g_ErrorLast);
    g_ErrorLast = record;
}

} // namespace

void Error_ShowText(const char* text, bool abort) {
    if (g_ErrorIgnore) return;
    if ((g_Options.bits & OPTION_ABORT_ON_ERROR) != 0) abort = true;
    if (!g_RunnerSettings.headless && !g_RunnerSettings.noErrors) {
        if (abort) {
            // The answer is not needed, as the game ends whichever button is pressed.
            Error_ShowDialog(text, false);
        } else {
            abort = Error_ShowDialog(text, true);
        }
    }
    // Keys and buttons held when the error struck (or pressed on a dialog) must not act on the game.
    IO_Clear();
    SetLastError(text);
    if (!g_ErrorInsideHandler) ReleaseConsole().Output("ERROR!!! :: %s\n", text);
    g_ErrorOccurred = true;
    if (abort) {
        g_ErrorIgnore = true;
        Run_PendingRoomAction = kEndAfterError;
        Runner_PostQuit();
    }
}
