// Run-time errors of the value layer and of built-ins.
//
// Every such error goes through Code_RaiseError. While errors are muted it only notes that an error
// was seen and returns, and the caller goes on with its fallback value; otherwise the message goes
// to the script error path, which as a rule throws QXKVLException so that control leaves the caller.
// Callers that must survive bad input (is_nan, is_infinity) mute, convert, unmute and test the seen
// flag.
#pragma once

struct RefCountedString;

// Errors muted: Code_RaiseError only sets g_CodeErrorSeen.
extern bool g_CodeErrorsMuted;
// Set by every error raised while muted; cleared only by whoever tests it.
extern bool g_CodeErrorSeen;

// The script error path above this layer, which turns the message into the full report and as a rule
// throws it; the runner installs it. Without one the message is thrown as a QXKVLException holding the
// message as a string.
using CodeErrorReporter = void (*)(const char* message);
void Code_SetErrorReporter(CodeErrorReporter reporter);
// Formats the message into 1024 bytes (longer messages are cut, not overflowed) and reports it.
void Code_RaiseError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same for a message without arguments (it is not read as a format).
void Code_RaiseErrorText(const char* message);

// The text of the last error shown (null before the first). The error report replaces it and
// error_last reads and writes it; messages that quote the current error text read it here.
extern RefCountedString* g_ErrorLast;
// The last error's text; "" before the first.
const char* Code_LastErrorText();
// Whether an error was shown; error_occurred reads and writes it.
extern bool g_ErrorOccurred;
