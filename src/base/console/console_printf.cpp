/*
 * Passes its variable arguments as a va_list to the debug console's OutputList.
 */
#include "base/console/console_printf.h"

#include <cstdarg>

#include "base/console/console.h"

void Console_Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    DebugConsole().OutputList(format, args);
    va_end(args);
}
