// The constant string values of the compiled game: one static string value per distinct text
// literal per function, 209 in all, made before the program's entry point and released once at
// process exit. Each holds a record over the literal's own text (count 1, the length marked
// constant), so the text is never copied or freed. Compiled code only copies them.
#pragma once

#include <cstdint>

struct RValue;

constexpr int32_t kGameConstantCount = 209;

// Where each user's texts begin (0-based positions in creation order).
enum GameConstantGroup : int32_t {
    GC_OBJECT_NAMES = 0,             // the 78 object names of the depth table, in table order
    GC_ACHIEVEMENTS_CONTROLLER = 78, // the achievements controller: "type" .. "LockedIconURL" (13 texts)
    GC_LOGIN_EMPTY = 91,             // the login controller's Create, Alarm 0 and Step: "" each
    GC_LOGIN_SOCIAL = 94,  // the login controller's Social event: "Async: " .. "LocalUserId" (18 texts)
    GC_LOGIN_DIALOG = 112, // the login controller's Dialog event: "id", "status", "result", ""
    GC_TOKENS =
        116, // four per token N = 1 .. 22 from GC_TOKENS + 4 (N - 1): "Hornclash.sav", "level", "", "ach_N"
    GC_ACHIEVEMENT_CREATE = 204, // the achievement object's Create: ""
    GC_MENU_RESTART = 205,       // the restart button: "Hornclash.sav", "level"
    GC_LEVEL_GAME_START = 207,   // the Level object's Game Start: "Hornclash.sav", "level"
};

// Constant i (0 .. kGameConstantCount - 1).
const RValue* Game_Constant(int32_t i);

// True when every constant got its record; one that could not be allocated holds kind string and
// a null record.
bool GameConstants_AllMade();
