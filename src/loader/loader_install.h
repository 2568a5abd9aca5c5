// The hooks through which the layers below reach the loaded game data: the interpreter's reads of the
// game's string table.
#pragma once

// Installs them. Installing again changes nothing.
void Loader_Install();
