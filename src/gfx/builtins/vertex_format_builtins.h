// The vertex_format_* built-ins over the vertex-format table (gfx/vertex/vertex_format_table.h). Every one
// answers -1 but vertex_format_end, which answers the new format's id.
//
// Script errors: "vertex_format_begin(): Illegal argument count", "vertex_format_begin(): Can't start a
// new format, still creating another one.", "<name>(): haven't started a new format." and "<name>(): Too
// many elements" for the add built-ins (the custom one included; it reports no element limit: past 32
// elements its elements carry bit 0), "vertex_format_add_custom(): illegal types" and
// "vertex_format_add_custom(): illegal usage", "vertex_format_end(): Can't end format, you haven't
// started one yet.".
#pragma once

// Installs the table as the lookup of formats, then registers vertex_format_begin, the add built-ins,
// vertex_format_end and vertex_format_delete.
void VertexFormat_InitFunctions();
