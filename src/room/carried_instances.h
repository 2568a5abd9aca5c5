// The persistent instances carried from one room to the next: room end fills the list with the
// room's live persistent instances (out of every room list, still rooted), room start places them
// in the new room and empties it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CInstance;

struct CarriedInstance {
    CInstance* instance;
    std::string layerName; // empty: the instance was on an automatic layer or on none
};

std::vector<CarriedInstance>& Run_CarriedInstances();
// Whether an instance of that id is carried.
bool Run_IsCarried(int32_t id);
// Deletes every carried instance and empties the list (shut-down).
void Run_FreePersistentInstances();
