// The debug built-ins: show_debug_message and show_debug_message_ext print one value on the release
// console, and in newer-layout games that log debugger events also add it to the debugger's event log;
// debug_event runs a diagnostic command; show_debug_overlay switches the overlay.
#pragma once

struct RValue;

// Prints the value's text (a string's own text, any other value's text form) on the release console,
// in pieces of 1,023 characters when it is longer than 1,024, the last piece ending the line; then
// logs the text as a message event (category 1) where events are logged.
void Debug_PrintValue(const RValue* value);

// Registers show_debug_message (any number of arguments: a string first with more arguments is a
// format whose placeholders {0}, {1}, ... take the others' texts; otherwise the first alone is
// printed), show_debug_message_ext (format, array of values), debug_event (command [, quiet]: runs the
// command of debug/debug_event.h and answers a new plain struct of what it reports, the empty struct for
// an unknown command; with exactly two arguments the second, as a boolean, is quiet) and
// show_debug_overlay (enable: sets or clears DEBUG_OVERLAY_ON from its argument as a boolean), and
// debug_get_callstack (script/builtins/vm_callstack.h).
void Debug_InitMessageFunctions();
