// The rules the particle systems' own records keep at rest (the rooms' side, systems against their
// layer elements, is checked with them by the rooms' particle link): every system's emitter array holds
// its count of emitters; every emitter holds at most its room of particles, with its particle records
// and their headings in arrays of that room; the emitters that exist number the live count kept for
// them; the depth queue names live systems, each once.
#pragma once

class IntegrityReport;

void ParticleSystem_CheckRecords(IntegrityReport& report);
