// The game's sprites, drawn procedurally: the indices the compiled code draws by number (0-4, 7-13,
// 16-25, 28, 29), the token (26), the default-drawn trails and explosions, the title banner, the masks
// and the menu buttons with their labels drawn in.
#pragma once

#include "gamedata/canvas.h"

#include <cstdint>
#include <string>
#include <vector>

struct GameSprite {
    std::string name;
    int32_t width = 0, height = 0;
    int32_t xOrigin = 0, yOrigin = 0;
    float speed = 30.0f;           // frames per second of the sprite's own playback
    std::vector<Canvas> frames;    // drawn frames; empty for a mask-only sprite
    std::vector<uint8_t> maskOnly; // a mask-only sprite's mask (width x height bits), drawn nowhere
};

// Sprite indices the data file's objects name beside the fixed ones.
enum GameSpriteIndex : int32_t {
    SPR_KICK_TRAIL = 5,
    SPR_DUST = 6,
    SPR_EXPLOSION = 14,
    SPR_ROBOT_SMOKE = 15,
    SPR_TOKEN = 26,
    SPR_BANNER = 27,
    SPR_BOOM_MASK = 30,
    SPR_LASER_MASK = 31,
    SPR_RAM_MASK = 32,
    SPR_BULLET_MASK = 33,
    SPR_BUTTON_RESTART = 34, // restart, play, sound, full screen, exit: 34 .. 38
};

// Every sprite, by index.
std::vector<GameSprite> GameData_Sprites();
