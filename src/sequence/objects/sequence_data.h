// Shared steps of the readers of sequence and curve records in the game data file. Every record lies
// inside its chunk: an offset outside it, or a count that does not fit in what is left of it, is a
// load fault (the image keeps the message, naming the chunk).
#pragma once

#include "base/data/data_image.h"

#include <cstdint>

class CAnimCurve;
class CSequence;
class QXObjectBase;

// A cursor from offset to the end of the chunk; a fault when fewer than length bytes of the chunk
// lie there.
CDataReader SequenceData_InChunk(const CDataReader& chunk, uint32_t offset, uint32_t length,
                                 const char* what);

// Reads a channel count and that many channel records (name, type, iterations, point count, points
// of six floats) at the cursor into the curve.
void AnimCurve_ReadChannels(CDataReader& cursor, CAnimCurve* curve);

// An embedded curve record at the cursor (a word not read, then the channels): with owned set, a
// new entry of the curve table; else a curve outside it. Neither gets a name. Null after a fault.
[[nodiscard]] CAnimCurve* Sequence_ReadEmbeddedCurve(CDataReader& cursor, bool owned);

// The ACRV chunk: a word not read, then a list of curve record offsets (name, a word not read, the
// channels). Each curve takes the first free slot of the curve table as its index (curve i of the list
// gets index i when no curve came before) and is marked as loaded from the file; an offset of 0 gives an
// empty curve. A curve the table cannot take is a fault of the load.
void AnimCurve_LoadChunk(CDataReader& body);

// The SEQN chunk: a word not read, then a list of sequence record offsets. Each sequence takes the first
// free slot of the sequence table as its id (sequence i of the list gets id i in a table that was empty)
// and is marked as loaded from the file; an offset of 0 leaves a sequence with its defaults. A sequence
// the table cannot take is a fault of the load.
//
// Beyond the bounds of the chunk, the reader refuses (as a load fault naming the chunk): a track
// record whose type name is missing or names no track type, tracks nested more than 256 deep, and a
// moment record whose event count is above 1.
void Sequence_LoadChunk(CDataReader& body);
// Fills an existing sequence from the record at the cursor (bounded by its chunk); false after a fault.
// Message-event and moment keyframes within 0.0002 frames below the length move to the length, and
// their lengths are 0; both are written back into the image.
bool Sequence_ReadFromData(CSequence* sequence, CDataReader& record);
// A sprite's sequence record: a new sequence outside the table, and its origin; null after a fault.
[[nodiscard]] QXObjectBase* Sequence_ReadSpriteRecord(CDataReader& record, float* xOrigin, float* yOrigin);
// After loading: binds the functions named by every sequence's event entries to its event members and
// the moment keys' texts to their "event" members (as methods); the texts are dropped either way.
void Sequence_PrepareAll();
