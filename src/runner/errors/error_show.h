// Showing a run-time error: the "Code Error" dialog, the release console and the last-error state.
//
// The dialog is shown unless the command line asked for no errors (-noerrors) or no dialogs
// (-headless). Once an error was answered with Abort, or aborted by the game's abort-on-error
// option, later errors are neither shown nor logged; the game ends at the end of the frame.
// Main thread only.
#pragma once

#include "runtime/values/code_error.h"

// Set after an Abort: no further error is shown.
extern bool g_ErrorIgnore;
// Set while the game's unhandled-exception handler runs: errors then skip the console line.
extern bool g_ErrorInsideHandler;

// Shows text t. abort (forced by the game's abort-on-error option) offers no Ignore and ends the
// game; otherwise the user's answer decides (a connected debugger's resume answers Ignore). Clears
// the input state, records t as the last error, writes
// "ERROR!!! :: <t>" on the release console and sets the error-occurred flag. Ending the game sets the
// pending room action to end it after an error and posts the quit request.
void Error_ShowText(const char* text, bool abort);
