// The graphics' part in the asset lookup of the built-ins below them: shaders and particle-system assets
// by name.
#pragma once

// Installs it. Installing again changes nothing.
void GfxBuiltins_Install();
