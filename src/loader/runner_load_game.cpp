#include "loader/runner_load_game.h"

#include "base/console/console.h"
#include "base/console/loader_console.h"
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "loader/debug_info_file.h"
#include "loader/game_data.h"
#include "loader/game_link.h"
#include "loader/options_chunk.h"
#include "platform/files/platform_files.h"
#include "runtime/state/runner_settings.h"
#include "runtime/values/compiled_code.h"
#include "storage/file_system.h"
#include "storage/ini_file.h"
#include "storage/load_save.h"
#include "storage/show_message.h"
#include "storage/working_folder.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace {

constexpr size_t kMessageSize = 1024;

// The game file's folder with "/options.ini", or null when the path has no separator.
char* OptionsPath(const char* gameFilePath) {
    const char* separator = std::strrchr(gameFilePath, '/');
    if (separator == nullptr) separator = std::strrchr(gameFilePath, '\\');
    if (separator == nullptr) return nullptr;
    static const char kName[] = "/options.ini";
    const size_t folder = static_cast<size_t>(separator - gameFilePath);
    char* path = static_cast<char*>(MemoryManager_Alloc(folder + sizeof(kName), __FILE__, __LINE__, true));
    if (path == nullptr) return nullptr;
    std::memcpy(path, gameFilePath, folder);
    std::memcpy(path + folder, kName, sizeof(kName));
    return path;
}

void ReadOptionsIni(const char* gameFilePath) {
    char* path = OptionsPath(gameFilePath);
    if (path == nullptr) return;
    MemoryManager_Free(g_GameData.optionsPath);
    g_GameData.optionsPath = path;
    LoaderConsole().Output("Checking if INIFile exists at %s\n", path);
    if (!Platform_FileExists(path)) return;
    LoaderConsole().Output("INIFile %s Exists, loading....\n", path);
    // The text and the new file are made before the old file goes: a refusal on the way keeps neither
    // the text nor a pointer to a deleted file.
    MemoryManagerPtr<uint8_t> text(LoadSave_ReadWholeFile(path, nullptr));
    if (text == nullptr) return;
    auto ini = std::make_unique<IniFile>();
    const bool read = ini->SetText(reinterpret_cast<const char*>(text.get()));
    text.reset();
    delete g_GameData.optionsIni;
    g_GameData.optionsIni = nullptr;
    // A file that memory could not hold whole counts as none: its defaults stand.
    if (!read || !ini->Whole()) return;
    g_GameData.optionsIni = ini.release();
    RunnerLoadGame_ReadOptionsIni(*g_GameData.optionsIni);
}

// Whether the file can be a game data file, looked at before it is read: one that starts with a
// container whose size is the file's size - 8. When not, the loader's image is an empty one holding the
// fault, which the start-up shows as the run-time error the header pass raises for such a file.
bool GameFileFits(const char* path) {
    uint8_t head[8] = {};
    size_t got = 0;
    uint64_t fileSize = 0;
    // What cannot be opened as an ordinary file is reported by the read that follows.
    if (!PlatformFiles_ReadHead(path, head, sizeof head, &got, &fileSize)) return true;
    const uint32_t formSize =
        got == sizeof head ? static_cast<uint32_t>(head[4] | head[5] << 8 | head[6] << 16 | head[7] << 24)
                           : 0;
    if (got == sizeof head && fileSize == uint64_t{formSize} + 8) return true;
    auto* refused = new CDataImage(nullptr, 0);
    refused->SetFaultText("Error attempting to load wad file with unexpected size %llu szFORM %u\n",
                          static_cast<unsigned long long>(fileSize), formSize);
    GameData_SetImage(refused);
    return false;
}

bool StartsWithForm(const CDataImage& image) {
    if (image.Size() < 4) return false;
    return std::memcmp(image.Bytes(), "FORM", 4) == 0 || std::memcmp(image.Bytes(), "MROF", 4) == 0;
}

// The image of a file's block, which it takes; the block is freed when the image cannot be made.
CDataImage* OwnImage(MemoryManagerPtr<uint8_t> bytes, uint32_t size) {
    auto* image = new CDataImage(bytes.get(), size);
    bytes.release();
    return image;
}

// The loader writes ids into its image, and the program's own data is read-only: it gets a copy.
CDataImage* CopyEmbeddedData(const GameLinkRecord& link) {
    const auto size = static_cast<uint32_t>(link.embeddedDataSize);
    MemoryManagerPtr<uint8_t> bytes(
        static_cast<uint8_t*>(MemoryManager_Alloc(size > 0 ? size : 1, __FILE__, __LINE__, true)));
    if (bytes == nullptr) return nullptr;
    std::memcpy(bytes.get(), link.embeddedData, size);
    return OwnImage(std::move(bytes), size);
}

} // namespace

bool RunnerLoadGame() {
    RunnerSettings& settings = g_RunnerSettings;
    LoaderConsole().Output("RunnerLoadGame: %s\n", settings.gameFilePath ? settings.gameFilePath : "");
    GameLink_Create();
    const GameLinkRecord* link = GameLink_Record();
    const bool embedded = link != nullptr && link->embeddedData != nullptr && link->embeddedDataSize >= 0;

    if (embedded) {
        char* own = VM_StrDup(PlatformFiles_GetExecutablePath().c_str());
        if (own == nullptr) return false;
        MemoryManager_Free(settings.gameFilePath);
        settings.gameFilePath = own;
    } else if (settings.gameFilePath != nullptr) {
        IO_SetWorkingFolder(settings.gameFilePath);
        // Files outside the game's folder would come from the save area, which holds no game file.
        if (!Platform_FileExists(settings.gameFilePath)) LoaderConsole().Output("not in bundle\n");
    } else {
        char* chosen = settings.headless ? nullptr : Platform_GetOpenFileName();
        if (chosen == nullptr) {
            // Nothing beside the program and none chosen: the default is what was looked for.
            ReleaseConsole().Output("Unable to find game!!: %sdata.win\n",
                                    PlatformFiles_GetExecutableFolder().c_str());
            return false;
        }
        settings.gameFilePath = chosen;
    }
    const char* path = settings.gameFilePath;
    LoaderConsole().Output("RunnerLoadGame() - %s\n", path);

    LoaderConsole().Output("QXG Game launching. Game file: %s\n", path);
    ReadOptionsIni(path);
    DebugInfo_Load(path);

    LoaderConsole().Output("Reading File %s\n", path);
    if (embedded) {
        GameData_SetImage(CopyEmbeddedData(*link));
    } else if (g_GameData.image == nullptr) {
        if (!GameFileFits(path)) return false;
        uint32_t size = 0;
        MemoryManagerPtr<uint8_t> bytes(LoadSave_ReadWholeFile(path, &size));
        if (bytes != nullptr) {
            LoaderConsole().Output("Loaded File %s(%d)\n", path, static_cast<int>(size));
            GameData_SetImage(OwnImage(std::move(bytes), size));
        } else {
            ReleaseConsole().Output("FAILED to load File %s\n", path);
        }
    }
    if (g_GameData.image == nullptr) {
        char message[kMessageSize];
        std::snprintf(message, sizeof(message), "Unable to find game!!: %s", path);
        ReleaseConsole().Output("%s\n", message);
        if (!settings.headless) Platform_ShowMessage(message);
        return false;
    }
    if (StartsWithForm(*g_GameData.image)) LoaderConsole().Output("IFF wad found\n");
    return true;
}
