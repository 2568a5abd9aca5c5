// The script error path: turns a run-time error message into a QXKVLException.
//
// Once the game data is loaded (the variable-name map exists) the exception carries an exception
// object: the message, the long message (the message, then "at" the innermost compiled function),
// the innermost compiled function's name and line as script and line, and one call-stack line per
// compiled frame, innermost first ("%s (line %d)"). Before that it carries the message as a string,
// which is also written to the release console. The report's header naming the event and object,
// and showing errors in the dialog, come with the rest of the error reporting.
#pragma once

// Reports message m as a script run-time error. abort and fromCatch are the caller's requests to end
// the game and to show instead of throwing; neither is acted on yet, so this always throws.
[[noreturn]] void Error_ReportScriptError(const char* message, bool abort, bool fromCatch);
