/*
 * Formats script errors and passes them to the error report, or, while g_CodeErrorsMuted is set,
 * only notes in g_CodeErrorSeen that one occurred and returns.
 */
#include "runtime/code_error.h"

#include <cstdarg>
#include <cstdio>

#include "runner/error_report.h"

bool g_CodeErrorsMuted = false;
bool g_CodeErrorSeen = false;

void Code_RaiseError(const char* format, ...) {
    if (g_CodeErrorsMuted) {
        g_CodeErrorSeen = true;
        return;
    }
    char message[1024];
    va_list args;
    va_start(args, format);
    // A longer message is cut to 1023 characters and the terminator.
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    Code_RaiseErrorText(message);
}

void Code_RaiseErrorText(const char* message) {
    if (g_CodeErrorsMuted) {
        g_CodeErrorSeen = true;
        return;
    }
    char cut[1024];
    std::snprintf(cut, sizeof cut, "%s", message);
    Error_ReportScriptError(cut, false, false);
}
