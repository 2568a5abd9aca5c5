// The "ResourceCounts" debug command: the counts of the engine's resource tables as fields of a struct,
// and, when asked, as lines on the debug console ("Resource Counts", then one line per table).
// The time sources, which the runner keeps, answer through the count it installs; without it they count
// as none.
#pragma once

#include <cstdint>

class QXObjectBase;

// A table's live entries, with its highest live index (-1 when none) and its allocated length.
using DebugTableCount = int32_t (*)(int32_t* highest, int32_t* length);

// The time sources below the three built-in roots.
void Debug_SetTimeSourceCount(int32_t (*count)());

// Adds the count fields to fields in their fixed order; with print, writes the lines.
void Debug_ResourceCounts(QXObjectBase* fields, bool print);
