// The rooms whose records the engine keeps, for the integrity checkers: the current room, the other
// run-time states of the room table and the templates, each once.
#pragma once

#include <cstdint>
#include <vector>

class CRoom;

struct KeptRoom {
    CRoom* room;
    const char* role; // "the current room", "room state" or "room template"
    int32_t index;    // its index in its table (the current room's: the current index)
    bool current;
};

// The current room first (also one that no table holds), then the states and the templates in index
// order; a room met again is left out.
std::vector<KeptRoom> Room_KeptRooms();
