// The script-exception state: the value being thrown and the flags that tell the call paths and
// the interpreter that frames are being left. Main thread only; one state for the process.
#pragma once

#include "runtime/rvalue.h"

// The thrown value.
extern RValue g_JSCurrentException;
// Set while an exception is being raised; cleared when a catch block finishes.
extern bool g_JSThrowing;
// Set while the interpreter has to leave frames; the call paths answer JS_PENDING while it is set.
extern bool g_JSUnwinding;

inline bool JS_IsUnwinding() {
    return g_JSUnwinding;
}
