// The compiled game's functions: one list of its 413 entries in code order. Entry n is the body of
// code index n of the game data file; the list feeds the link record's function table and tells the
// data-file builder which object event (or script) each code entry is.
//
// Entries 0-17 are the nine compatibility scripts, each global-script wrapper just before its body;
// 18-410 the object events, object by object in index order; 411 and 412 the two global init
// scripts.
#pragma once

#include <cstdint>

#include "script/code/code.h"

constexpr int32_t kGameFunctionCount = 413;
// Entries before this one have a name record of their own; the two global init scripts do not.
constexpr int32_t kGameSymbolEntryCount = 411;

struct GameCodeEntry {
    const char*
        name; // "kvl_Object_<object>_<event>_<subtype>", "kvl_Script_<name>", "kvl_GlobalScript_<name>"
    PFUNC_EVENT event;   // object events
    PFUNC_SCRIPT script; // scripts and global scripts
    int32_t object;      // the object whose event it is, -1 for scripts
    int32_t eventType;
    int32_t eventSubtype; // collisions: the other object's index
};

// Entry n (0 .. kGameFunctionCount - 1).
const GameCodeEntry& Game_CodeEntry(int32_t n);

// The body shared by the events that exist only so that nothing else runs (the controllers' Draw GUI,
// the achievement object's Step and Draw, the Step of the two placed rockets).
void Game_EmptyEvent(CInstance* self, CInstance* other);
