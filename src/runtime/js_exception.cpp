/*
 * Defines the exception state, which starts undefined with both flags clear.
 */
#include "runtime/js_exception.h"

RValue g_JSCurrentException = {{0}, 0, RVK_UNDEFINED};
bool g_JSThrowing = false;
bool g_JSUnwinding = false;
