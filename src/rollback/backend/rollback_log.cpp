/*
 * Writes timed log lines and ends the process when an assertion fails. The switches, the open file
 * and the start time sit in one state object shared by all calls. The assertion goes through the
 * log first, then to standard error, so its text appears even with the log off.
 */
#include "rollback/backend/rollback_log.h"

#include "base/time/timing.h"
#include "platform/window/window.h"
#include "runtime/state/runner_settings.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>

namespace {

struct LogState {
    bool on = false;
    bool toFile = false;
    std::FILE* file = nullptr;
    bool started = false;
    int64_t startMs = 0;

    // Runs once, on the first use of the log, so later changes to the environment have no effect.
    LogState() {
        on = Rollback_GetConfigBool("rollback_log");
        if (on) toFile = Rollback_GetConfigBool("rollback_log_file");
    }
};

LogState& Log() {
    static LogState state;
    return state;
}

} // namespace

bool Rollback_GetConfigBool(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] == '\0') return false;
    char text[1024];
    std::snprintf(text, sizeof text, "%s", value);
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    // The whole text must be a number to count as one: "2" is true and "0" is false, while "1x"
    // falls through to the word test and is false.
    if (end != text && *end == '\0') return number != 0;
    return strcasecmp(text, "true") == 0;
}

void Rollback_Log(const char* format, ...) {
    LogState& log = Log();
    if (!log.on) return;
    if (log.toFile && log.file == nullptr) {
        char path[64];
        std::snprintf(path, sizeof path, "log-%d.log", static_cast<int>(getpid()));
        log.file = std::fopen(path, "w");
        // Stops later lines from trying to open the file again.
        if (log.file == nullptr) log.toFile = false;
    }
    const int64_t now = Timing_GetMicroseconds() / 1000;
    if (!log.started) {
        log.started = true;
        log.startMs = now;
    }
    const int64_t elapsed = now - log.startMs;
    std::FILE* out = log.file != nullptr ? log.file : stdout;
    std::fprintf(out, "%d.%03d : ", static_cast<int>(elapsed / 1000), static_cast<int>(elapsed % 1000));
    va_list args;
    va_start(args, format);
    std::vfprintf(out, format, args);
    va_end(args);
    // Flushing after each call keeps the lines in the file even if the process crashes next.
    if (log.file != nullptr) std::fflush(log.file);
}

void Rollback_AssertionFailed(const char* expression, const char* file, int32_t line) {
    char message[1024];
    std::snprintf(message, sizeof message, "Assertion: %s @ %s:%d (pid:%d)", expression, file, line,
                  static_cast<int>(getpid()));
    // The message goes in as an argument, so a percent sign in the expression isn't read as a
    // format.
    Rollback_Log("%s\n\n\n\n", message);
    std::fprintf(stderr, "%s\n", message);
    if (!g_RunnerSettings.headless) {
        const char* ok = "OK";
        PlatformWindow_ShowMessageBox("Rollback Assertion Failed", message, &ok, 1);
    }
    std::exit(1);
}
