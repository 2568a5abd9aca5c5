// The graphics id tables' families of the integrity check (base/integrity/integrity_check.h): "textures"
// (each slot's device texture against its id), "surfaces" (each surface on a live render-target texture
// of its own; the application surface and the targets among them), "vertex buffers" (data against
// capacity and the frozen state) and "shaders" (the shader table's ids, and each device shader's uniform
// table against its buffers). Main thread only.
#pragma once

class IntegrityReport;

// Registers the four families; the graphics built-ins' install calls it.
void Gfx_AddIntegrityFamilies();

// The checkers, beside their tables (texture/texture.cpp, surface/surface_integrity.cpp,
// vertex/vertex_buffer.cpp, shader/shader_integrity.cpp).
void GR_Texture_CheckIntegrity(IntegrityReport& report);
void GR_Surface_CheckIntegrity(IntegrityReport& report);
void VertexBuffer_CheckIntegrity(IntegrityReport& report);
void Shader_CheckIntegrity(IntegrityReport& report);
