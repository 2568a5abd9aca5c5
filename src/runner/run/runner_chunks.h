// The chunk readers of the subsystems above the loader: the general chunk also gives the room
// module its id counters and room order; objects, time lines and rooms read their chunks; the texture
// groups, the texture pages (which rewrite the texture-page entries) and the embedded images with the
// fallback texture read theirs; the options' window colour becomes the window's clear colour.
#pragma once

// Sets the readers of GEN8, OPTN, OBJT, TMLN, ROOM, TGIN, TXTR and EMBI (and the others the subsystems
// above the loader read) in the loader's chunk table.
void Runner_RegisterChunkReaders();
