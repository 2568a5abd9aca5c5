// The record families of the built-ins library that the integrity check walks: "ds" (ds_integrity.h)
// and "high scores" (highscore_integrity.h). The library has no install of its own: the instance layer's
// install, the lowest above it, registers them.
#pragma once

// Registers both families; registering again changes nothing.
void Builtins_AddIntegrityFamilies();
