/*
 * Collects room pointers from three sources in a fixed order, through one lambda that drops nulls
 * and repeats.
 */
#include "room/kept_rooms.h"

#include "room/room_start.h"
#include "room/room_table.h"

#include <unordered_set>

std::vector<KeptRoom> Room_KeptRooms() {
    std::vector<KeptRoom> rooms;
    std::unordered_set<const CRoom*> met;
    auto add = [&rooms, &met](CRoom* room, const char* role, int32_t index, bool current) {
        // The insert fails for a room already met, so the current room, found again among the
        // states, keeps its first role and index.
        if (room != nullptr && met.insert(room).second) rooms.push_back({room, role, index, current});
    };
    add(Run_GetCurrentRoom(), "the current room", Run_GetCurrentRoomIndex(), true);
    for (int32_t i = 0; i < Run_RoomStateCount(); ++i)
        add(Run_GetRoomState(i), "room state", i, false);
    for (int32_t i = 0; i < Room_Number(); ++i)
        add(Room_Data(i), "room template", i, false);
    return rooms;
}
