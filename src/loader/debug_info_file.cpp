#include "loader/debug_info_file.h"

#include "io/file_system.h"
#include "base/loader_console.h"
#include "base/console.h"
#include "io/load_save.h"
#include "base/memory_manager.h"

#include <cstring>
#include <string>

DebugInfoTables g_DebugInfo;

namespace {

std::string DebugFilePath(const char* gameFilePath) {
    std::string path = gameFilePath;
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos) path.erase(dot);
    return path + ".qxdebug";
}

} // namespace

void DebugInfo_Load(const char* gameFilePath) {
    DebugInfo_Free();
    if (gameFilePath == nullptr) return;
    const std::string path = DebugFilePath(gameFilePath);
    if (!Platform_FileExists(path.c_str())) return;
    uint32_t size = 0;
    uint8_t* bytes = LoadSave_ReadWholeFile(path.c_str(), &size);
    if (bytes == nullptr) return;
    auto* image = new CDataImage(bytes, size);
    if (size < 8 || std::memcmp(bytes, "FORM", 4) != 0 || image->U32At(4) != size - 8) {
        delete image;
        return;
    }
    DebugInfoTables tables;
    tables.image = image;
    GameData_WalkChunks(*image, [&](uint32_t tag, uint32_t length, CDataReader& body) {
        LoaderConsole().Output("Process Chunk: %s   %d\n", ChunkTagText(tag).text, static_cast<int>(length));
        if (tag == ChunkTag("DBGI")) {
            tables.codeToEntry = GameData_ReadList(body);
            tables.entries = GameData_ReadList(body);
        } else if (tag == ChunkTag("SCPT")) {
            tables.scripts = GameData_ReadList(body);
        } else if (tag == ChunkTag("INST")) {
            tables.instanceCount = body.U32();
            tables.instanceFirst = body.Pos();
        }
    });
    if (image->Failed()) {
        DebugConsole().Output("Debug information %s ignored: %s", path.c_str(), image->Fault());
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
