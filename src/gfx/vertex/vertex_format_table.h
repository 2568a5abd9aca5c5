// The vertex-format table behind the vertex_format_* built-ins: scripts open a format, add elements one by
// one and end it to get a format id (bit kVertexFormatIdBit set, a running number below it that starts
// again at 0 past the largest, passing over the ids of live formats).
// One format at a time is under construction; ended formats live until VertexFormat_Delete or
// VertexFormat_FreeAll. Installed as the lookup of vertex_format.h, the table is what drawing finds
// formats in. Main thread only.
#pragma once

#include "base/numbers/counters.h"
#include "gfx/vertex/vertex_format.h"

#include <cstdint>

// Opens a new format; false while another is under construction.
bool VertexFormat_Begin();
// Whether a format is under construction.
bool VertexFormat_Building();
// Whether the format under construction has an element bit left (32 elements take them all).
bool VertexFormat_HasElementBit();
// Adds an element of type (1..6) and usage to the format under construction, with the next element bit
// (bit 0 once 32 elements took them all); false without a format under construction.
bool VertexFormat_AddElement(int type, int usage);
// Ends the format under construction: its new id, or -1 without one. While all 2^24 ids belong to live
// formats the format under construction is dropped and kVertexFormatIdsUsedUp answered.
constexpr int32_t kVertexFormatIdsUsedUp = -2;
int32_t VertexFormat_End();
// The counter of the running numbers (tests set it).
CIdCounter& VertexFormat_Ids();
// Submits the batch, then forgets the format (nothing for an id that names none).
void VertexFormat_Delete(uint32_t id);
// Installs the table as the lookup of vertex_format.h.
void VertexFormat_InstallTable();
// Shut-down: submits the batch and frees every format (and the one under construction).
void VertexFormat_FreeAll();
// The table's lookup: the format with that id, or null.
const VertexFormat* VertexFormat_FindInTable(uint32_t id);
