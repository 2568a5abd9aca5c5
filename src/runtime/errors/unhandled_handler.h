// The unhandled-exception handler that a game installs with exception_unhandled_handler: undefined
// until one is installed. The unhandled-exception report calls it with the exception, and its result
// becomes the process's exit code. The built-in keeps an object handler rooted with the collector.
#pragma once

struct RValue;

extern RValue g_UnhandledExceptionHandler;
