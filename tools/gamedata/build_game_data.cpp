// Builds the game's data file at build time: build_game_data <output file> [--tile-set] (with the extra
// tile set of GameDataExtras). A failed check of the content prints each problem and ends with 1, so the
// build fails.
#include "gamedata/game_data_build.h"

#include <cstdio>
#include <cstring>
#include <fstream>

int main(int argc, char** argv) {
    GameDataExtras extras;
    extras.tileSet = argc == 3 && std::strcmp(argv[2], "--tile-set") == 0;
    if (argc != 2 && !extras.tileSet) {
        std::fprintf(stderr, "usage: build_game_data <data.win> [--tile-set]\n");
        return 2;
    }
    GameDataCheck check;
    const std::vector<uint8_t> bytes = GameData_Build(check, true, extras);
    for (const std::string& problem : check.problems)
        std::fprintf(stderr, "data.win: %s\n", problem.c_str());
    if (!check.problems.empty()) return 1;
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return out ? 0 : 1;
}
