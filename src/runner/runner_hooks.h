// The hooks through which the layers below the runner reach up: the runner installs them before
// anything else runs, and a test installs them when it drives the runner's code.
#pragma once

// Installs every hook. Installing again changes nothing.
void Runner_InstallHooks();

struct StateMapLink;
// The ds_map functions the gpu state built-ins reach the maps through (installed by Runner_InstallHooks).
StateMapLink Runner_StateMapLink();
