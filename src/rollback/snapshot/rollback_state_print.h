// Diagnostics of rollback snapshots on the debug console: a summary (frame, room, instances, inputs,
// random state), a hex dump, and the comparison of two snapshots field by field and variable by
// variable, one line per difference. Snapshots are read into temporary records, never into the room.
#pragma once

#include <cstdint>

void Rollback_PrintStateSummary(const uint8_t* state, int32_t length);
// "--------------------------", the summary, the bytes in hex 32 to a line, the closing rule.
void Rollback_LogGameState(const uint8_t* state, int32_t length);
void Rollback_DiffStates(const uint8_t* first, int32_t firstLength, const uint8_t* second, int32_t secondLength);
