// The hooks through which the runtime reaches the script layer: calling a method of a script record,
// and the statics object of the running byte code for variable reads.
#pragma once

// Installs them. Installing again changes nothing.
void Script_Install();
