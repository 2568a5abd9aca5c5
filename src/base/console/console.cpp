/*
 * Formats console lines and hands each one to standard output, an optional forwarder, standard
 * error and the log file of the console's kind. The switches, the forwarder and the two file names
 * are shared by the consoles and looked up again for every line, so a change counts from the next
 * line on. The older layout prints to standard output first, straight from the format; the newer
 * one prints there last, from the cut line.
 */
#include "base/console/console.h"
#include "base/console/console_forwarding.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kLine = 4096;

std::atomic<bool> s_systemLog{false};
std::atomic<bool> s_newFormat{false};
std::atomic<ConsoleForwarder> s_forwarder{nullptr};
// Read by every line, set at start; plain arrays, so they outlive every static destructor that logs.
constexpr size_t kNameSize = 4096;
char s_debugLog[kNameSize];
char s_releaseLog[kNameSize];

char* LogFileName(bool debugKind) {
    return debugKind ? s_debugLog : s_releaseLog;
}

void AppendToLog(const char* name, const char* line) {
    if (name[0] == '\0') return;
    std::FILE* file = std::fopen(name, "a+");
    if (file == nullptr) return;
    std::fwrite(line, 1, std::strlen(line), file);
    std::fclose(file);
}

} // namespace

void Console_CollapseLineEnds(const char* text, char* out) {
    while (*text != '\0') {
        const char c = *text++;
        // Looks one character ahead, at worst at the terminator. A pair is consumed whole, so
        // "\r\n\r\n" gives two "\n", while "\n\n" stays as it is.
        if ((c == '\r' && *text == '\n') || (c == '\n' && *text == '\r')) {
            *out++ = '\n';
            ++text;
        } else {
            *out++ = c;
        }
    }
    *out = '\0';
}

void TConsole::Output(const char* format, ...) {
    va_list args;
    va_start(args, format);
    OutputList(format, args);
    va_end(args);
}

void TConsole::OutputList(const char* format, va_list args) {
    if (format == nullptr) return;
    const bool newFormat = s_newFormat.load(std::memory_order_relaxed);
    if (!newFormat && m_available) {
        va_list copy;
        // The vsnprintf below still needs args, so this print uses up a copy.
        va_copy(copy, args);
        std::vfprintf(stdout, format, copy);
        va_end(copy);
    }
    char line[kLine];
    std::vsnprintf(line, sizeof line, format, args);
    // Acquire pairs with the release store in Console_SetForwarding: what the setter wrote before
    // it is visible to the forwarder.
    if (const ConsoleForwarder forward = s_forwarder.load(std::memory_order_acquire)) forward(line);
    if (s_systemLog.load(std::memory_order_relaxed)) {
        std::fputs(line, stderr);
        std::fflush(stderr);
    }
    AppendToLog(LogFileName(m_debugKind), line);
    if (newFormat && m_available) {
        char collapsed[kLine];
        Console_CollapseLineEnds(line, collapsed);
        std::fputs(collapsed, stdout);
    }
    std::fflush(stdout);
}

void Console_SetLogFile(bool debugKind, const char* name) {
    char* stored = LogFileName(debugKind);
    // Cleared first, so a name too long to store switches the log off instead of keeping the old
    // name.
    stored[0] = '\0';
    if (name != nullptr && std::strlen(name) < kNameSize) std::strcpy(stored, name);
}

void Console_SetSystemLog(bool on) {
    s_systemLog.store(on, std::memory_order_relaxed);
}

void Console_SetForwarding(ConsoleForwarder forwarder) {
    s_forwarder.store(forwarder, std::memory_order_release);
}

void Console_SetNewFormat(bool newFormat) {
    s_newFormat.store(newFormat, std::memory_order_relaxed);
}

// Constant-initialised so that allocations during static start-up can already report.
namespace {
constinit TConsole s_debugConsole{true};
constinit TConsole s_releaseConsole{false};
} // namespace

TConsole& DebugConsole() {
    return s_debugConsole;
}
TConsole& ReleaseConsole() {
    return s_releaseConsole;
}
