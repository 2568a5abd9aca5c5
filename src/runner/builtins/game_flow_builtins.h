// The game family of built-ins (Function_Game_Init) and the game speed pair of the miscellaneous
// family.
#pragma once

#include <cstdint>

class QXObjectBase;
struct RValue;

// Registers the game family in its order: the motion, path and motion-planning
// members (instance/builtins/motion_builtins.h, instance/builtins/mp_builtins.h) interleaved
// with the place, distance, collision, instance and geometry members (instance/builtins/game_family.h),
// and the game-flow members here: room_goto 1, room_goto_previous 0, room_goto_next 0, room_previous 1,
// room_next 1, room_restart 0, game_end -1, game_restart 0, game_load 1, game_save 1, game_save_buffer 1,
// game_load_buffer 1, transition_define 2, transition_exists 1,
// sleep 1, scheduler_resolution_set 1, scheduler_resolution_get 0.
//
// game_end (code): a code given is the exit code; unless the game-end scripts are running, writes
// "###game_end###<code>" on the release console and ends the game (Command_GameEnd). room_next and
// room_previous answer -1 for a room that does not exist or has no next (previous) room. The two
// transition names answer -1. sleep (ms) blocks the main thread without pumping messages, at most
// 3 s; 0 or less returns at once. scheduler_resolution_set (ms) puts the nearest timer period in force
// (below 1: only undoes the last); scheduler_resolution_get answers the period set by the built-in,
// -1 until one is.
void Function_Game_Init();

// game_end in the form compiled game code calls directly: argc argument pointers (none: the stored
// exit code).
void game_end_direct(int32_t argc, RValue** args);

// game_set_speed 2 and game_get_speed 2, registered with the miscellaneous family.
// game_get_speed (type): 0 while the game clock has no speed; else type 0 answers its frames per
// second and any other type microseconds per frame. game_set_speed (value, type): a negative value
// raises "game_set_speed() - game time can't run backwards"; 0 stops the clock whatever the type;
// type 0 sets frames per second, type 1 microseconds per frame, other types change nothing.
void GameSpeed_InitFunctions();
