// The integrity check's family "particle systems": the systems' own records (particle_integrity.h) and
// their layer elements. A system sits on no layer (its element left with its layer, until the next room
// start) or on a layer of the current room, held by a particle element that names it back; every
// particle element of the current room that names a system names one that names it; a room that is not
// current holds no element of a system.
#pragma once

class IntegrityReport;

void ParticleLayer_CheckIntegrity(IntegrityReport& report);
