// The chunk readers of the subsystems above the loader: the general chunk also gives the room
// module its id counters and room order; objects, time lines and rooms read their chunks.
#pragma once

// Sets the readers of GEN8, OBJT, TMLN and ROOM in the loader's chunk table.
void Runner_RegisterChunkReaders();
