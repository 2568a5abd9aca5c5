// The misc family of built-ins: events and alarms, extensions, window handles, debug output, GIF
// output, variables, statics, the collector, the clipboard, dates, the game speed and extension
// options, registered in their fixed order (the order fixes the ids). Main thread, start-up.
#pragma once

#include "runtime/registries/code_function.h"

#include <vector>

// Registers the family's 98 built-ins, each with the body registered under its name in bodies (the
// records of the families that implement them), else a body raising "<name>() is not available yet".
// In store-platform mode (g_RunnerSettings.storePlatform) external_define, external_call and
// external_free are left out, 95 built-ins.
void Function_Misc_Init(const std::vector<BuiltinFunction>& bodies);
