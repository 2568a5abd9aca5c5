/*
 * Defines the process-wide handler value, which starts out as undefined.
 */
#include "runtime/errors/unhandled_handler.h"

#include "runtime/values/rvalue.h"

RValue g_UnhandledExceptionHandler = {{0.0}, 0, RVK_UNDEFINED};
