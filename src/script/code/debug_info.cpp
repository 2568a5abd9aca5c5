/*
 * Checks and indexes a debug-information image, then answers lookups by code index with pointers
 * straight into it. Those pointers stay usable only until the next read or free, since both delete
 * the held image.
 */
#include "script/code/debug_info.h"

#include "base/console/console.h"
#include "base/console/loader_console.h"

#include <cstring>

DebugInfoTables g_DebugInfo;

// Takes ownership of image on every path: it is either kept in g_DebugInfo or deleted here.
void DebugInfo_Read(CDataImage* image, const char* path) {
    DebugInfo_Free();
    const uint32_t size = image->Size();
    // The length word leaves out the 8-byte header, so a 108-byte file must hold 100 at offset 4.
    if (size < 8 || std::memcmp(image->Bytes(), "FORM", 4) != 0 || image->U32At(4) != size - 8) {
        delete image;
        return;
    }
    // Filled locally and published only after the whole walk succeeds, so a damaged file leaves
    // the global tables empty.
    DebugInfoTables tables;
    tables.image = image;
    Chunk_Walk(*image, [&](uint32_t tag, uint32_t length, CDataReader& body) {
        LoaderConsole().Output("Process Chunk: %s   %d\n", ChunkTagText(tag).text, static_cast<int>(length));
        if (tag == ChunkTag("DBGI")) {
            tables.codeToEntry = Chunk_ReadList(body);
            tables.entries = Chunk_ReadList(body);
        } else if (tag == ChunkTag("SCPT")) {
            tables.scripts = Chunk_ReadList(body);
        } else if (tag == ChunkTag("INST")) {
            tables.instanceCount = body.U32();
            tables.instanceFirst = body.Pos();
        }
    });
    if (image->Failed()) {
        DebugConsole().Output("Debug information %s ignored: %s", path, image->Fault());
        delete image;
        return;
    }
    g_DebugInfo = tables;
}

const uint8_t* Code_GetDebugInfo(int32_t codeIndex) {
    CDataImage* image = g_DebugInfo.image;
    if (image == nullptr || codeIndex < 0 ||
        static_cast<uint32_t>(codeIndex) >= g_DebugInfo.codeToEntry.count)
        return nullptr;
    // Two lookups of 4-byte words: code index 3 reads 12 bytes into the first list, and an answer
    // of 5 reads 20 bytes into the second.
    const uint32_t entry = image->U32At(g_DebugInfo.codeToEntry.first + 4 * static_cast<uint32_t>(codeIndex));
    if (entry >= g_DebugInfo.entries.count) return nullptr;
    const uint32_t offset = image->U32At(g_DebugInfo.entries.first + 4 * entry);
    if (offset == 0 || offset >= image->Size()) return nullptr;
    return image->Bytes() + offset;
}

void DebugInfo_Free() {
    delete g_DebugInfo.image;
    g_DebugInfo = DebugInfoTables{};
}
