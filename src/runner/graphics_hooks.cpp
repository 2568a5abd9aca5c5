#include "runner/graphics_hooks.h"

#include "gfx/texture/texture_chunks.h"
#include "gfx/texture/texture_groups.h"
#include "loader/game_data.h"

void Runner_InstallGraphicsReaders() {
    GameData_SetChunkReader("TGIN", [](CDataReader& body) { TextureGroup_LoadChunk(body); });
    GameData_SetChunkReader(
        "TXTR", [](CDataReader& body) { Texture_LoadPagesChunk(body, g_GameData.texturePageEntries); });
    // The fallback is the first embedded image of its name, so it is known once the table is read.
    GameData_SetChunkReader("EMBI", [](CDataReader& body) {
        Texture_LoadEmbeddedImages(body);
        Texture_FindFallback();
    });
}
