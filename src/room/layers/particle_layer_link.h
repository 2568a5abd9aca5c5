// The rooms' side of particle systems: the layer operations the particle systems use (elements added,
// moved and removed in the current room), which the rooms install into the particle systems; making and
// drawing a room's particle element are the layer element entries' own (layer_element_hooks.h).
#pragma once

// Installs the link, and the integrity check's family "particle systems" (particle_layer_integrity.h).
void Layer_InstallParticleLink();
