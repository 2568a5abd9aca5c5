// Installs what the particle systems reach above their layer: the rooms' layers, the sprite table, the
// clock and room the legacy effects read, and the particle-system asset lookup by name.
#pragma once

void Runner_InstallParticleLinks();
