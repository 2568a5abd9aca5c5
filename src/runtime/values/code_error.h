// Run-time errors of the value layer and of built-ins.
//
// Every such error goes through Code_RaiseError. While errors are muted it only notes that an error
// was seen and returns, and the caller goes on with its fallback value; otherwise the message goes
// to the script error path, which as a rule throws QXKVLException so that control leaves the caller.
// Callers that must survive bad input (is_nan, is_infinity) convert inside a CodeErrorsMutedScope and
// test it.
#pragma once

struct RefCountedString;

// Errors muted: Code_RaiseError only sets g_CodeErrorSeen.
extern bool g_CodeErrorsMuted;
// Set by every error raised while muted; cleared only by whoever tests it.
extern bool g_CodeErrorSeen;

// Errors muted for a scope, watched from its start: Failed() answers whether one was raised since. Both
// flags are put back as they were when the scope ends, however it ends: a script error leaving a
// conversion's valueOf does not leave errors muted.
class CodeErrorsMutedScope {
  public:
    CodeErrorsMutedScope() : m_muted(g_CodeErrorsMuted), m_seen(g_CodeErrorSeen) {
        g_CodeErrorsMuted = true;
        g_CodeErrorSeen = false;
    }
    ~CodeErrorsMutedScope() {
        g_CodeErrorsMuted = m_muted;
        g_CodeErrorSeen = m_seen;
    }
    CodeErrorsMutedScope(const CodeErrorsMutedScope&) = delete;
    CodeErrorsMutedScope& operator=(const CodeErrorsMutedScope&) = delete;

    bool Failed() const { return g_CodeErrorSeen; }

  private:
    bool m_muted;
    bool m_seen;
};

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
