// The instance that the debugger link makes outside every room; the collector keeps it alive while a
// room is current.
#pragma once

class CInstance;

extern CInstance* DebuggerInstance;
