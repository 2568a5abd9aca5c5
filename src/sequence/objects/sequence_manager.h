// CSequenceManager: the sequence table (ids of the built-ins are its slots) and the table of sequence
// instances, with the lookups that the built-ins and the asset functions use. Table rules:
// sequence_table.h. Main thread only.
#pragma once

#include <cstdint>

class CRoom;
class CSequence;
class CSequenceInstance;

namespace CSequenceManager {

// A new empty sequence in the first free slot, its index set; null when it cannot be made.
[[nodiscard]] CSequence* NewSequence();
// The same for an existing sequence (the data file's); the slot, or -1.
int32_t AddSequence(CSequence* sequence);
// The entry at index, or null.
CSequence* GetSequence(int32_t index);
bool ContainsSequence(const CSequence* sequence);
// The first sequence in index order whose name equals the text byte for byte; null when none.
CSequence* FindSequenceByName(const char* text);
// Takes an entry out of the table; nothing for a sequence that is not one.
void RemoveSequence(CSequence* sequence);
int32_t SequenceCount();
int32_t SequenceCapacity();

CSequenceInstance* NewInstance();
CSequenceInstance* GetInstance(int32_t index);
void RemoveInstance(CSequenceInstance* instance);
int32_t InstanceCount();
int32_t InstanceCapacity();

// Shut-down: both tables let their entries go and are emptied.
void FreeAll();

// A room's list of sequences (a count, then that many indices): a new layer "Sequence" at depth 0 with
// one sequence element per index that names a sequence. Nothing for a missing room or list or a count
// below 1.
void AddRoomSequenceElements(CRoom* room, const int32_t* list);

} // namespace CSequenceManager

// The lookups of the asset functions: whether an index names a sequence, its name (null when none),
// the id of the first sequence of that exact name (-1 when none).
bool Sequence_Exists(int32_t index);
const char* Sequence_GetName(int32_t index);
int32_t Sequence_FindByName(const char* text);

// The sequence a built-in's argument names: a struct of a sequence, a sequence name, or an id.
CSequence* Sequence_FromValue(const struct RValue* value);
