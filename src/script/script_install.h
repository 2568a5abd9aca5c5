// The hooks through which the runtime reaches the script layer: calling a method of a script record.
#pragma once

// Installs them. Installing again changes nothing.
void Script_Install();
