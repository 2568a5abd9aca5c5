#include "storage/game_paths.h"

#include <cstring>
#include <string>

#include "base/console/loader_console.h"
#include "platform/files/platform_files.h"
#include "runtime/state/loaded_game.h"
#include "runtime/state/runner_settings.h"
#include "runtime/values/rvalue.h"

namespace {

std::string g_programPath;
bool g_programPathRead = false;
std::string g_gameFolder;
std::string g_gameFolderOf; // the game file path the folder was computed from
bool g_gameFolderSet = false;
std::string g_savePrePend;

// The game's name as one folder name: separators become '_', and so does each dot of a name that is
// "." or "..", so that the save area stays inside the application data folder. Other names stay as
// they are (a game's existing save folder keeps its name).
std::string FolderNameOf(const char* gameName) {
    std::string name = gameName;
    for (char& c : name)
        if (c == '/' || c == '\\') c = '_';
    if (name == "." || name == "..") name.assign(name.size(), '_');
    return name;
}

} // namespace

const char* IO_GetProgramPath() {
    if (!g_programPathRead) {
        g_programPath = PlatformFiles_GetExecutablePath();
        g_programPathRead = true;
    }
    return g_programPath.c_str();
}

const char* IO_GetGameFolder() {
    const char* gameFile = g_RunnerSettings.gameFilePath != nullptr ? g_RunnerSettings.gameFilePath : "";
    if (g_gameFolderSet && g_gameFolderOf == gameFile) return g_gameFolder.c_str();
    const char* cut = std::strrchr(gameFile, '/');
    if (cut == nullptr) cut = std::strrchr(gameFile, '\\');
    g_gameFolder =
        cut == nullptr ? std::string() : std::string(gameFile, static_cast<size_t>(cut - gameFile));
    g_gameFolder += '/';
    g_gameFolderOf = gameFile;
    g_gameFolderSet = true;
    return g_gameFolder.c_str();
}

void IO_ResetGameFolder() {
    std::string().swap(g_gameFolder);
    std::string().swap(g_gameFolderOf);
    g_gameFolderSet = false;
}

const char* IO_GetSavePrePend() {
    const char* gameName = g_LoadedGame.gameName;
    if (!g_savePrePend.empty() || gameName == nullptr || *gameName == '\0') return g_savePrePend.c_str();
    const std::string folder =
        g_LoadedGame.roamingSave ? PlatformFiles_GetRoamingAppDataFolder() : PlatformFiles_GetLocalAppDataFolder();
    if (folder.empty()) return g_savePrePend.c_str();
    g_savePrePend = folder + "/" + FolderNameOf(gameName) + "/";
    LoaderConsole().Output("SavePrePend = %s\n", g_savePrePend.c_str());
    return g_savePrePend.c_str();
}

const char* IO_CachedSavePrePend() {
    return g_savePrePend.c_str();
}

void IO_ResetSavePrePend() {
    g_savePrePend.clear();
}

void VM_CreateFolderString(RValue* value, const char* path) {
    std::string folder = path != nullptr ? path : "";
    if (folder.empty() || (folder.back() != '/' && folder.back() != '\\')) folder += '/';
    RValue_SetString(value, folder.c_str());
}
