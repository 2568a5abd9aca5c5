#include "base/console/console_printf.h"

#include <cstdarg>
#include <cstdio>

#include "base/console/console.h"

void Console_Printf(const char* format, ...) {
    if (format == nullptr) return;
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    DebugConsole().Output("%s", line);
}
