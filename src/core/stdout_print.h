// Formatted output to the process's standard output, beside the consoles.
#pragma once

void Platform_PrintStdout(const char* format, ...) __attribute__((format(printf, 1, 2)));
