// Writes the seed file of the saved-game reader's fuzz target into the folder given as the argument:
// the saved-game fixture's state (tests/support/saved_game_fixture.h) as game_save writes it.
#include "base/console/console.h"
#include "runtime/gc/gc_thread.h"
#include "support/saved_game_fixture.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_save_seeds <folder>\n");
        return 1;
    }
    ReleaseConsole().SetAvailable(false);
    DebugConsole().SetAvailable(false);
    GC_SetThreadSetting(false);
    if (!savedgame::Enter()) return 1;
    const std::vector<uint8_t> bytes = savedgame::Save();
    const std::string path = std::string(argv[1]) + "/fixture.sav";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    savedgame::Leave();
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) return 1;
    std::fclose(file);
    return 0;
}
