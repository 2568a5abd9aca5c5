#include "base/console.h"

#include <cstdarg>
#include <cstdio>

void TConsole::Output(const char* format, ...) {
    if (!m_available) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fflush(stdout);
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
