// Installs what the particle systems reach above their layer: the rooms' layers, the sprite table, the
// clock and room the legacy effects read, the particle-system asset lookup by name, and the systems
// that sequences' particle tracks make, update and draw.
#pragma once

void Runner_InstallParticleLinks();
