// The fx_* built-ins: effect objects made by name, and their parameters and single-layer flag read and
// set. Every built-in sets its result first (-1; 0 for fx_get_single_layer), then checks its argument
// count and its effect object, raising "<name>() - ..." script errors on misuse.
#pragma once

void Effect_InitFunctions();
