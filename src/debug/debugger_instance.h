// The instance that the debugger link makes outside every room; the collector keeps it alive while a
// room is current.
#pragma once

class CInstance;

extern CInstance* DebuggerInstance;

struct GCGeneration;
// The collector's root source for the instance: adds it while it exists and a room is current.
void Debugger_CollectRoots(GCGeneration& record);
