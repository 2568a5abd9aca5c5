// The named diagnostic commands that debug_event runs, and the native-debugger and memory queries
// they share with the error dialog.
#pragma once

#include <cstdint>

class QXObjectBase;

// Runs the command named by the start of text ("DumpMemoryAll" runs "DumpMemory"; case counts),
// adding what it reports to fields; an unknown command changes nothing. quiet keeps "DumpMemory" and
// "ResourceCounts" from printing.
void Debug_RunCommand(const char* text, bool quiet, QXObjectBase* fields);

// Whether "BreakOnError" was given: the error dialog then breaks into an attached native debugger
// first. Nothing clears it.
bool Debug_BreakOnError();
// Stops in the native debugger when one is attached to the process; else nothing happens.
void Debug_BreakIntoNativeDebugger();

// The process's private bytes (anonymous resident memory), -1 when they cannot be read.
int64_t Debug_PrivateBytes();
