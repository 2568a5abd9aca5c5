// The images of the fourteen built-in particle shapes. The runner carries an image table in its own
// data (made at build time): a u32 count, then per entry {u32 blob size, u32 blob offset from the table
// start}; entry 0 is opaque white, entries 1..14 the shapes 0..13 (64 x 64, white, the shape in alpha),
// 15 the debug font's image, 16 a PNG. A shape is drawn from an embedded image of the game data file
// whose name contains the shape's name when there is one, else from its built-in texture. Main thread
// only.
#pragma once

#include <cstdint>

struct DeviceTexture;
struct TexturePageEntry;

extern const char* const kParticleShapeNames[14];

// Remembers the table and its extent (up to the end of its furthest blob).
void ParticleShape_SetImageTable(const uint8_t* table);
// A texture over entry n's blob (the blob is borrowed, not copied); for n past the count, over an empty
// blob (null).
DeviceTexture* ParticleShape_GetImage(int32_t n);
// True when the pointer lies in the table's extent.
bool ParticleShape_IsInImageTable(const uint8_t* pointer);
// The fourteen built-in textures from entries 1..14.
void Particle_CreateTextures();
void Particle_FreeTextures();
// After the embedded-image chunk: each shape's override is the first embedded image whose name contains
// the shape's name, or none.
void Particle_RegisterShapeNames();
// No overrides (shut-down and relaunch: the embedded images they name are freed, and a data file without
// the chunk never registers names again).
void Particle_ForgetShapeNames();
TexturePageEntry* ParticleShape_Override(int32_t shape);
DeviceTexture* ParticleShape_Texture(int32_t shape);

// The table the build made.
extern const uint8_t g_ParticleImageTable[];
