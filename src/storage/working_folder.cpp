/*
 * Cuts the folder out of the game data file's path, once, into a global block.
 */
#include "storage/working_folder.h"

#include "base/console/loader_console.h"
#include "base/memory/memory_manager.h"

#include <cstring>

char* g_WorkingFolder = nullptr;

namespace {

constexpr const char* kRow = "#########################################################################\n";

} // namespace

void IO_SetWorkingFolder(const char* gameFilePath) {
    if (g_WorkingFolder != nullptr || gameFilePath == nullptr) return;
    const char* separator = std::strrchr(gameFilePath, '/');
    if (separator == nullptr) separator = std::strrchr(gameFilePath, '\\');
    // The separator is counted: "/g/a.win" gives 3 and keeps "/g/", while "/a.win" gives 0.
    const size_t length =
        (separator != nullptr && separator != gameFilePath) ? separator - gameFilePath + 1 : 0;
    // The copy below writes no terminator, so the text's end rests on the spare bytes being zero.
    g_WorkingFolder = static_cast<char*>(MemoryManager_Alloc(length + 2, __FILE__, __LINE__, true));
    if (g_WorkingFolder == nullptr) return;
    std::memcpy(g_WorkingFolder, gameFilePath, length);
    if (length == 0) return;
    LoaderConsole().Output("%s", kRow);
    LoaderConsole().Output("####!!!!$$$$$$ pwd - %s\n", g_WorkingFolder);
    LoaderConsole().Output("%s", kRow);
}
