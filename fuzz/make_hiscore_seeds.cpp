// Writes seed high-score files for the fuzz run into the folder given: the default table, one with a
// few names and scores, one with empty and long names, and one cut short.
#include "builtins/highscore/highscore.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_hiscore_seeds <folder>\n");
        return 1;
    }
    const std::string folder = argv[1];
    HighScore_Clear();
    Write(folder + "/default.dat", HighScore_Encode());
    HighScore_Add("Bob", 100);
    HighScore_Add("Ann", 250);
    HighScore_Add("Zed", -5);
    Write(folder + "/names.dat", HighScore_Encode());
    HighScore_Add("", 300);
    HighScore_Add(std::string(256, 'x').c_str(), 400);
    HighScore_Add("\xC3\xA9t\xC3\xA9", 50);
    const std::vector<uint8_t> mixed = HighScore_Encode();
    Write(folder + "/mixed.dat", mixed);
    Write(folder + "/cut.dat", std::vector<uint8_t>(mixed.begin(), mixed.begin() + mixed.size() / 2));
    return 0;
}
