// vertex_create_buffer_from_buffer and vertex_create_buffer_from_buffer_ext: vertex buffers made from
// the bytes of a buffer, read as vertices of a format and finished at once.
#pragma once

void VertexFromBuffer_InitFunctions();
