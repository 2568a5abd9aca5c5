// The hooks through which the layers below the runner reach up: the runner installs them before
// anything else runs, and a test installs them when it drives the runner's code.
#pragma once

// Installs every hook. Installing again changes nothing.
void Runner_InstallHooks();
