// The sprites' part in the asset lookup of the built-ins below them: sprites and fonts by name.
#pragma once

// Installs it. Installing again changes nothing.
void SpriteBuiltins_Install();
