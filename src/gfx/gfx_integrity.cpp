/*
 * Pairs four graphics family names with the checkers kept beside their tables and passes each pair
 * to Integrity_AddFamily.
 */
#include "gfx/gfx_integrity.h"

#include "base/integrity/integrity_check.h"

void Gfx_AddIntegrityFamilies() {
    Integrity_AddFamily("textures", GR_Texture_CheckIntegrity);
    Integrity_AddFamily("surfaces", GR_Surface_CheckIntegrity);
    Integrity_AddFamily("vertex buffers", VertexBuffer_CheckIntegrity);
    Integrity_AddFamily("shaders", Shader_CheckIntegrity);
}
