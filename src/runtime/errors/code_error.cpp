/*
 * Turns a native error into one of three outcomes. Formatted messages are built first and then
 * take the plain-text path. There, muted errors only set g_CodeErrorSeen, an installed reporter
 * receives the text, and otherwise a QXKVLException holding it as a string is thrown. Muting and
 * reporters both let the call return, so callers need a result ready for that case.
 */
#include "runtime/values/code_error.h"

#include <cstdarg>
#include <cstdio>

#include "runtime/errors/kvl_exception.h"
#include "runtime/values/ref_string.h"
#include "runtime/values/rvalue.h"

bool g_CodeErrorsMuted = false;
bool g_CodeErrorSeen = false;
RefCountedString* g_ErrorLast = nullptr;
bool g_ErrorOccurred = false;

namespace {

CodeErrorReporter g_reporter = nullptr;

} // namespace

void Code_SetErrorReporter(CodeErrorReporter reporter) {
    g_reporter = reporter;
}

void Code_RaiseError(const char* format, ...) {
    if (g_CodeErrorsMuted) {
        g_CodeErrorSeen = true;
        return;
    }
    char message[1024];
    va_list args;
    va_start(args, format);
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
    if (g_reporter != nullptr) {
        g_reporter(cut);
        return;
    }
    RValue value{};
    value.kind = RVK_UNDEFINED;
    RValue_SetString(&value, cut);
    // The exception takes its own share of the string, so the local value is released before the
    // throw leaves the function.
    const QXKVLException exception(value);
    RValue_Free(&value);
    throw exception;
}

const char* Code_LastErrorText() {
    return g_ErrorLast != nullptr && g_ErrorLast->text != nullptr ? g_ErrorLast->text : "";
}
