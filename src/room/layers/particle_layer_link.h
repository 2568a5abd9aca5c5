// The rooms' side of particle systems: the layer operations the particle systems use (elements added,
// moved and removed in the current room) and the layer element hooks that make a system for a room's
// particle element and draw it. The runner installs both at start.
#pragma once

void Layer_InstallParticleLink();
