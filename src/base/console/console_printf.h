// printf-style output of one line to the debug console, as its Output writes it. It is also the
// debug-print entry handed to native extensions. A null format writes nothing.
#pragma once

void Console_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
