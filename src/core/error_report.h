// The script error path: turns a run-time error message into a QXKVLException.
//
// For now the report carries the message alone: it is written to the release console and thrown as
// a string value. The report text with the event, the action number and the call stack, the
// exception object and the error dialog come with the rest of the error reporting.
#pragma once

// Reports message m as a script run-time error. abort and fromCatch are the caller's requests to end
// the game and to show instead of throwing; neither is acted on yet, so this always throws.
[[noreturn]] void Error_ReportScriptError(const char* message, bool abort, bool fromCatch);
