// Whether a debugger traces the process, and a stop in it.
#pragma once

// True while a tracer is attached (its pid in /proc/self/status is not 0).
bool Platform_DebuggerAttached();
// Stops in the attached debugger (a trap signal); does nothing without one.
void Platform_BreakIntoDebugger();
