// Particle assets of the game data file. PSEM holds emitter definitions, each with one complete
// particle type; PSYS holds particle-system assets, each a named list of emitter definitions. Reading
// PSEM makes one particle type per definition (an ordinary entry of the type table) and an emitter
// template for it; an asset becomes a live system when a script, a room's particle element or a
// sequence asks for one.
//
// Both chunks are a u32 version word (not read), a u32 count and that many absolute record offsets.
// Every record must lie inside its chunk (PSEM records 176 bytes; PSYS records 20 bytes plus their
// index list), and every emitter-definition index must name a PSEM record: anything else is a fault of
// the image, which ends the load. Main thread only.
#pragma once

#include <cstdint>

class CDataReader;

// PSEM, read before PSYS. Templates and their types start again with each file.
void ParticleEmitter_LoadChunk(CDataReader& body);
// PSYS: the assets in chunk order.
void ParticleSystem_LoadChunk(CDataReader& body);
// Forgets the templates and assets (their types stay in the type table).
void ParticleAsset_FreeAll();

int32_t ParticleAsset_Count();
bool ParticleAsset_Exists(int32_t asset);
// The asset's name, or null.
const char* ParticleAsset_GetName(int32_t asset);
// The asset of exactly that name, or -1.
int32_t ParticleAsset_Find(const char* name);
// The particle type made for emitter definition i, or -1.
int32_t ParticleAsset_TemplateType(int32_t definition);

// A system from the asset: for the element when elementId is not -1 (no layer work), else as
// ParticleSystem_CreateWithLayer (layerId, persistent). Its emitters come from the definitions, the
// last listed first (so it becomes emitter 0); a burst definition bursts at once, a stream definition
// streams. -1 for a missing asset or when no system can be made. A refusal that stops it half-way
// leaves no system (an element it was made for keeps its place) and goes on to the caller.
int32_t ParticleSystem_CreateFromAsset(int32_t asset, int32_t layerId, bool persistent, int32_t elementId);
