// The game's sounds 0-11, synthesised as 16-bit mono PCM WAV images (names and roles as the code
// plays them: 0 music (looped), 1 kick, 2 explosion, 3 level start, 4 menu press, 5 token appears,
// 6 token taken, 7 menu hover, 8 and 9 robot shots, 10 enemy hit, 11 the ram's death).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GameSound {
    std::string name;
    std::vector<uint8_t> wav;
    float volume;
};

constexpr int32_t kGameSoundCount = 12;
constexpr int32_t kGameSoundRate = 22050;

std::vector<GameSound> GameData_Sounds();
