// Shared steps of the readers of sequence and curve records in the game data file. Every record lies
// inside its chunk: an offset outside it, or a count that does not fit in what is left of it, is a
// load fault (the image keeps the message, naming the chunk).
#pragma once

#include "base/data_image.h"

#include <cstdint>

class CAnimCurve;

// A cursor from offset to the end of the chunk; a fault when fewer than length bytes of the chunk
// lie there.
CDataReader SequenceData_InChunk(const CDataReader& chunk, uint32_t offset, uint32_t length, const char* what);

// Reads a channel count and that many channel records (name, type, iterations, point count, points
// of six floats) at the cursor into the curve.
void AnimCurve_ReadChannels(CDataReader& cursor, CAnimCurve* curve);

// An embedded curve record at the cursor (a word not read, then the channels): with owned set, a
// new entry of the curve table; else a curve outside it. Neither gets a name. Null after a fault.
CAnimCurve* Sequence_ReadEmbeddedCurve(CDataReader& cursor, bool owned);

// The ACRV chunk: a word not read, then a list of curve record offsets (name, a word not read, the
// channels). Curve i of the list gets index i and is marked as loaded from the file; an offset of 0
// gives an empty curve at that index.
void AnimCurve_LoadChunk(CDataReader& body);
