/*
 * Stores where the code and global-initialiser lists lie in the data image; either loader sets the
 * shared image pointer, which is borrowed and never freed here.
 */
#include "script/code/code_chunks.h"

#include "script/code/code.h"

CodeChunks g_CodeChunks;

void Code_LoadChunk(CDataReader& body) {
    g_CodeChunks.image = &body.Image();
    g_CodeChunks.codePresent = true;
    g_GameHasCode = true;
    g_CodeChunks.code = Chunk_ReadList(body);
}

void Code_LoadGlobalInitChunk(CDataReader& body) {
    g_CodeChunks.image = &body.Image();
    g_CodeChunks.globalInitScripts = Chunk_ReadList(body);
}

void Code_ForgetChunks() {
    g_CodeChunks = CodeChunks{};
    g_GameHasCode = false;
}
