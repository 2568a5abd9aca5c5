// The script-exception state and the unwinding that a script `throw` starts.
//
// A throw stores the value, sets the throwing flag and looks for a handler: from the current
// interpreter context outward, the innermost frame that holds a try record (calls without one are
// returned from). When that record has a catch (else a finally) position, the frame becomes the
// handling frame: its context resumes at the handler with the stack of the record, and the unwinding
// flag tells the run loops and the call paths (which answer JS_PENDING) to leave until they reach
// it. Without a handler anywhere, a thrown "QXKVLException" struct is raised as the native
// QXKVLException and any other value as the run-time error "Unable to find a handler for exception
// %s\n" (with its "callstack" text, when it has one, on a second line).
//
// Main thread only; one state for the process.
#pragma once

#include <cstdint>

#include "runtime/values/script_call.h"

struct RValue;
struct VMExecContext;
struct VMFrame;

// The thrown value.
extern RValue g_JSCurrentException;
// Set while an exception is being raised; cleared when a catch block finishes.
extern bool g_JSThrowing;
// The frame whose handler runs, and its context; null when none.
extern VMFrame* g_pJSHandlingFrame;
extern VMExecContext* g_pJSHandlingContext;
// Where the handling frame resumes: the stack position (offset from its stack block's start) and
// the depth and locals object that the try hook saved.
struct JSResumeState {
    int32_t stackPosition;
    int32_t depth;
    class QXObjectBase* locals;
};
extern JSResumeState g_JSResume;

// Throws a copy of value from native code.
void JS_ThrowValue(const RValue* value);
// Throws a new "ReferenceError" error object (no prototype) whose message is the text.
void JS_ThrowReferenceError(const char* message);
// Unwinds again with the current exception (a finally block that ends while still throwing).
void JS_Rethrow();
// Ends the current exception once its catch has begun: the throwing flag and the handling frame are
// cleared and the value is released (the catch has its own copy). Outside a throw, no value is held here
// where the collector does not look (it runs between frames; a value kept past them would be freed under
// it): a throw that finds no handler releases the value too, once its report has what it needs.
void JS_EndException();

// The handler installed with exception_unhandled_handler (g_UnhandledExceptionHandler): a method
// value or undefined.
const RValue* JS_GetUnhandledExceptionHandler();
// Installs handler (a copy), keeping an object handler in the collector's root container, and
// moves the previous one into previous (overwritten, not released), out of the root container. The
// handler is forgotten when the root container changes (the game's shut-down). False, the old handler
// still installed and previous untouched, when the root container cannot take the new one.
[[nodiscard]] bool JS_SetUnhandledExceptionHandler(const RValue* handler, RValue* previous);
