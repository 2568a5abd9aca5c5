#include "debug/debugger_instance.h"

CInstance* DebuggerInstance = nullptr;
