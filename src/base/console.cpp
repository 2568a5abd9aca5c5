/*
 * Formats each line afresh for every target that is on: standard output and the system log while
 * the console is available, and the console's own file whenever one is set. The two consoles and
 * the system-log switch are shared by the whole program.
 */
#include "base/console.h"

#include <cstdarg>
#include <cstdio>

namespace {
bool s_systemLog = false;
} // namespace

void TConsole::Output(const char* format, ...) {
    if (!m_available && m_file == nullptr) return;
    va_list args;
    va_start(args, format);
    if (m_available) {
        va_list copy;
        // Formatting uses up a va_list, so each target before the file works from a fresh copy and
        // the file gets args itself.
        va_copy(copy, args);
        std::vfprintf(stdout, format, copy);
        va_end(copy);
        std::fflush(stdout);
        va_copy(copy, args);
        Console_WriteSystemLog(format, copy);
        va_end(copy);
    }
    if (m_file != nullptr) {
        std::vfprintf(m_file, format, args);
        std::fflush(m_file);
    }
    va_end(args);
}

bool TConsole::SetOutputFile(const char* path) {
    if (m_file != nullptr) std::fclose(m_file);
    m_file = path != nullptr ? std::fopen(path, "a") : nullptr;
    return m_file != nullptr;
}

void Console_SetSystemLog(bool on) {
    s_systemLog = on;
}

void Console_WriteSystemLog(const char* format, std::va_list args) {
    if (!s_systemLog) return;
    std::vfprintf(stderr, format, args);
    std::fflush(stderr);
}

// Constant-initialised so that allocations during static start-up can already report.
namespace {
constinit TConsole s_debugConsole{false};
constinit TConsole s_releaseConsole{true};
} // namespace

TConsole& DebugConsole() {
    return s_debugConsole;
}
TConsole& ReleaseConsole() {
    return s_releaseConsole;
}
