// Rollback snapshots: the whole managed state of a frame as one byte block (frame, room, the managed
// instances of the room, the applied inputs, the game's random generator), with the list of the saved
// instances' ids through which instance references are written as positions.
#pragma once

#include "rollback/snapshot/rollback_bytes.h"

#include <cstdint>
#include <vector>

// The managed instances of the current room that are neither dead nor marked, in active-list order.
std::vector<class CInstance*> Rollback_ManagedInstances();

// Writes the instance count and records; *ids receives the saved ids in order.
void Rollback_SerializeInstances(RollbackByteWriter& out, std::vector<int32_t>* ids);

// Restores the instances of a snapshot (the reader stands at the count): instances whose ids are in
// the list are read in place, other managed instances are destroyed unless marked at or before the
// current frame, missing ones are made. False (after raising) when the bytes are malformed; the
// instances read before the fault keep what was read.
bool Rollback_DeserializeInstances(RollbackByteReader& in, const std::vector<int32_t>* ids);

// A new memory-manager block holding the snapshot; *list a new block with the count and ids,
// *listLength its length in bytes (4 + 4 x count). False, with nothing handed out, when memory refused
// the snapshot's growth or either block.
[[nodiscard]] bool Rollback_SaveGameState(uint8_t** state, int32_t* length, int32_t** list, int32_t* listLength);

// Loads a snapshot; list may be null. False (after raising) when it is malformed.
bool Rollback_LoadGameState(const uint8_t* state, int32_t length, const int32_t* list, int32_t listLength);

// zlib through the buffers: a new memory-manager block; false (and no block) when nothing was made.
[[nodiscard]] bool Rollback_CompressState(const uint8_t* state, int32_t length, uint8_t** out, int32_t* outLength);
[[nodiscard]] bool Rollback_DecompressState(const uint8_t* block, int32_t length, uint8_t** out, int32_t* outLength);
