// A save area for the fuzz targets that read files by name: a fresh folder under the system's
// temporary folder, removed at exit, holding the game's folder (also the working and current folder)
// and the user's data folder ($XDG_DATA_HOME). The game takes the given name, so a file written in the
// answered folder is one of the game's saved files, found by its bare name.
#pragma once

#include "runtime/state/loaded_game.h"
#include "storage/game_paths.h"
#include "storage/working_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

inline std::filesystem::path FuzzSaveArea_Make(const char* game) {
    static std::filesystem::path s_root;
    static std::string s_gameFolder;
    char pattern[] = "/tmp/hc-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    s_root = std::filesystem::canonical(pattern);
    std::atexit([] { std::filesystem::remove_all(s_root); });
    std::filesystem::create_directories(s_root / "game");
    setenv("XDG_DATA_HOME", (s_root / "data").c_str(), 1);
    std::filesystem::current_path(s_root / "game");
    s_gameFolder = (s_root / "game").string() + "/";
    g_WorkingFolder = s_gameFolder.data();
    g_LoadedGame.gameName = game;
    IO_ResetSavePrePend();
    const std::filesystem::path saves = s_root / "data" / game;
    std::filesystem::create_directories(saves);
    return saves;
}

// Writes the bytes as the file, replacing it.
inline void FuzzSaveArea_Write(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
