/*
 * Formats printf-style text to standard output and flushes it at once.
 */
#include "core/stdout_print.h"

#include <cstdarg>
#include <cstdio>

void Platform_PrintStdout(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}
