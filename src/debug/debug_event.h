// debug_event (command [, quiet]): runs a named diagnostic command and answers a new plain struct.
// A command is recognised by its start ("DumpMemoryAll" runs "DumpMemory"; case counts); unknown
// commands change nothing and answer the empty struct. With exactly two arguments the second, as a
// boolean, keeps "DumpMemory" and "ResourceCounts" from printing.
#pragma once

#include <cstdint>

struct RValue;
class QXObjectBase;

void F_DebugEvent(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args);

// Whether "BreakOnError" was given: the error dialog then breaks into an attached native debugger
// first. Nothing clears it.
bool Debug_BreakOnError();
// Stops in the native debugger when one is attached to the process; else nothing happens.
void Debug_BreakIntoNativeDebugger();

// The process's private bytes (anonymous resident memory), -1 when they cannot be read.
int64_t Debug_PrivateBytes();
