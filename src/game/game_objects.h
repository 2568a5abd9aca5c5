// The objects of the game data file as the compiled game knows them: their names by index, and the
// indices that its code uses as constants.
#pragma once

#include <cstdint>

// Objects 0 to 79 have event code; obj_SCREENSHOT (80) has none and is only named by the depth table.
constexpr int32_t kGameObjectCount = 81;

enum GameObjectIndex : int32_t {
    OBJ_ACHIEVEMENTS_CONTROLLER = 0,
    OBJ_STORE_CONTROLLER = 1,
    OBJ_ROCKET_DOWN = 2,
    OBJ_ROCKET_TOP = 3,
    OBJ_LAZER = 4,
    OBJ_BOOM_MASK = 5,
    OBJ_RAM = 6,
    OBJ_RAM_DEAD = 7,
    OBJ_RAM_KICK_TRAIL = 8,
    OBJ_RAM_TRAIL = 9,
    OBJ_ZONE = 10,
    OBJ_PUGALO_PRO = 11,
    OBJ_PUGALO = 12,
    OBJ_ROBOT_MINI_PRO = 13,
    OBJ_ROBOT_PRO = 14,
    OBJ_ROBOT_FLY_BOSS = 15,
    OBJ_ROBOT_FLY_INVISABLE = 16,
    OBJ_ROBOT = 17,
    OBJ_ROBOT_FLY = 18,
    OBJ_ROBOT_MINI = 19,
    OBJ_ROBOT_DEAD_TRAIL = 20,
    OBJ_BOOM = 21,
    OBJ_ROBOT_BULLET = 22,
    OBJ_ROCKET_LEFT = 23,
    OBJ_ROCKET_RIGHT = 24,
    OBJ_ROCKET_RIGHT_PRO = 25,
    OBJ_ROCKET_LEFT_PRO = 26,
    OBJ_ACH_1 = 27, // obj_ACH_1 .. obj_ACH_22 are 27 .. 48
    OBJ_NAME = 49,
    OBJ_LEVEL_1 = 50,
    OBJ_LEVEL_2 = 51,
    OBJ_ACHIEVEMENT = 52,
    OBJ_LEVEL_3 = 53, // obj_LEVEL_3 .. obj_LEVEL_22 are 53 .. 72
    OBJ_END = 73,
    OBJ_MENU_RESTART = 74,
    OBJ_MENU_PLAY = 75,
    OBJ_MENU_SOUND = 76,
    OBJ_MENU_FULLSCREEN = 77,
    OBJ_MENU_EXIT = 78,
    OBJ_LEVEL = 79,
    OBJ_SCREENSHOT = 80,
};

// The name of object index (0 .. kGameObjectCount - 1), exactly as the data file holds it.
const char* Game_ObjectName(int32_t index);

// The object index of level n (1 .. 22): level objects are not contiguous (52 lies between 2 and 3).
int32_t Game_LevelObject(int32_t level);
