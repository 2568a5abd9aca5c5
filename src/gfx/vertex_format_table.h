// The vertex-format table behind the vertex_format_* built-ins: scripts open a format, add elements one by
// one and end it to get a format id (bit kVertexFormatIdBit set, a running number that is never reused).
// One format at a time is under construction; ended formats live until vertex_format_delete or
// VertexFormat_FreeAll. The table installs itself as the lookup of vertex_format.h when its built-ins are
// registered. Main thread only.
//
// Script errors: "vertex_format_begin(): Illegal argument count", "vertex_format_begin(): Can't start a
// new format, still creating another one.", "<name>(): haven't started a new format." and "<name>(): Too
// many elements" for the add built-ins (the custom one included; it reports no element limit: past 32
// elements its elements carry bit 0), "vertex_format_add_custom(): illegal types" and
// "vertex_format_add_custom(): illegal usage", "vertex_format_end(): Can't end format, you haven't
// started one yet.".
#pragma once

#include "gfx/vertex_format.h"

// Registers vertex_format_begin, the add built-ins, vertex_format_end and vertex_format_delete.
void VertexFormat_InitFunctions();
// Shut-down: submits the batch and frees every format (and the one under construction).
void VertexFormat_FreeAll();
// The table's lookup: the format with that id, or null.
const VertexFormat* VertexFormat_FindInTable(uint32_t id);
