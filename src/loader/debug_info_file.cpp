/*
 * Finds the debug file that belongs to a game file, reads it whole and passes it on as an image to
 * the debug-information reader.
 */
#include "loader/debug_info_file.h"

#include "base/memory/memory_manager_ptr.h"
#include "script/code/debug_info.h"
#include "storage/file_system.h"
#include "storage/load_save.h"

#include <string>

namespace {

std::string DebugFilePath(const char* gameFilePath) {
    std::string path = gameFilePath;
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos) path.erase(dot);
    return path + ".qxdebug";
}

} // namespace

void DebugInfo_Load(const char* gameFilePath) {
    // Freed before any early return, so a game without a debug file does not keep the previous
    // game's tables.
    DebugInfo_Free();
    if (gameFilePath == nullptr) return;
    const std::string path = DebugFilePath(gameFilePath);
    if (!Platform_FileExists(path.c_str())) return;
    uint32_t size = 0;
    // The file's block is freed when its image cannot be made.
    MemoryManagerPtr<uint8_t> bytes(LoadSave_ReadWholeFile(path.c_str(), &size));
    if (bytes == nullptr) return;
    auto* image = new CDataImage(bytes.get(), size);
    // The image now holds the block; without the release the guard would free it while the image
    // still points at it.
    bytes.release();
    DebugInfo_Read(image, path.c_str());
}
