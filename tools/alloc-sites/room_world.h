// The world of the room and save scenarios: a data file of its own (no compiled code) whose first room
// is small and empty, and whose second room holds more layers, elements and instances than the first
// size of each pool, map and table that keeps them.
#pragma once

#include <cstdint>
#include <string>

class CRoom;
struct GameLinkRecord;

// The rooms of the file, by index.
constexpr int32_t kRoomStart = 0;
constexpr int32_t kRoomCrowded = 1;

// What the crowded room holds once started.
struct RoomCensus {
    int32_t layers = 0;
    int32_t instances = 0;
    int32_t elements[9] = {}; // by element kind (LAYER_ELEMENT_*)
    bool operator==(const RoomCensus&) const = default;
};

// The crowded room as its template makes it.
RoomCensus RoomWorld_CrowdedCensus();
// What the room holds (its layers, its active instances, its layers' elements by kind).
RoomCensus RoomWorld_Count(const CRoom* room);
// The census as text, for a problem's line.
std::string RoomWorld_CensusText(const RoomCensus& census);

// Writes the data file into the temporary folder once per process; answers its path ("" when it could
// not be written, reported as a problem).
std::string RoomWorld_File();
// The link record's filler of a file without compiled code.
bool RoomWorld_FillLink(GameLinkRecord* record);
