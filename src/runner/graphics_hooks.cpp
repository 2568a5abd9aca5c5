/*
 * Connects the graphics core to the game data file and to the file system, by setting chunk
 * readers and filling the texture load manager's table of functions. The readers run later, when
 * the walk meets their chunks, so installing has to come before the game data is loaded.
 */
#include "runner/graphics_hooks.h"

#include "gfx/texture/texture_chunks.h"
#include "gfx/texture/texture_groups.h"
#include "gfx/texture/texture_load_manager.h"
#include "io/load_save.h"
#include "loader/game_data.h"

namespace {

bool ReadBundleFileAsync(const char* name, void (*done)(uint8_t*, uint32_t, void*), void* user) {
    // Looked up at each call, so hooks may be installed before the pool exists; without one the
    // answer is false and no read is started.
    JobWorkerPool* pool = g_TextureLoadManager.pool;
    return pool != nullptr && LoadSave_ReadBundleFileAsync(*pool, name, done, user);
}

} // namespace

void Runner_InstallGraphicsHooks() {
    GameData_SetChunkReader("TGIN", [](CDataReader& body) { TextureGroup_LoadChunk(body); });
    GameData_SetChunkReader(
        "TXTR", [](CDataReader& body) { Texture_LoadPagesChunk(body, g_GameData.texturePageEntries); });
    // The fallback is the first embedded image of its name, so it is known once the table is read.
    GameData_SetChunkReader("EMBI", [](CDataReader& body) {
        Texture_LoadEmbeddedImages(body);
        Texture_FindFallback();
    });
    TextureLoadLink& link = g_TextureLoadManager.link;
    link.saveFileExists = LoadSave_SaveFileExists;
    link.readSaveFile = LoadSave_ReadSaveFile;
    link.readBundleFile = LoadSave_ReadBundleFile;
    link.readBundleFileAsync = ReadBundleFileAsync;
}
