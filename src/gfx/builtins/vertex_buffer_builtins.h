// The vertex_* built-ins over the script vertex buffers (gfx/vertex/vertex_buffer.h). The writers come in two
// forms: validating ones, which check the argument count, the buffer, that it is being written and that
// its format has an unwritten element of their kind, and warn when elements are written out of the
// format's order; and fast ones (release mode), which store their value at the write offset and count
// elements, trusting the script to follow the format's order. Both keep every byte inside the buffer's
// data. The create built-ins answer the new id, vertex_freeze 0 or -1, vertex_delete_buffer and
// vertex_submit -1, the writers, vertex_begin and vertex_end 0. vertex_submit draws what a buffer holds
// since its last vertex_end, also while it is being written again. Main thread only.
#pragma once

// Registers the vertex buffer built-ins in their validating forms.
void VertexBuilder_InitFunctions();
// validate true installs the validating writers, false the fast ones.
void VertexBuilder_SetReleaseMode(bool validate);
