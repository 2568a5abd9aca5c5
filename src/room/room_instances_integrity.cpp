/*
 * Gathers the rooms and carried instances into one InstanceRooms record and hands it to the
 * instance layer's checker.
 */
#include "room/room_instances_integrity.h"

#include "instance/instances/instance_integrity.h"
#include "room/carried_instances.h"
#include "room/room.h"
#include "room/room_start.h"
#include "room/room_table.h"

void Room_CheckInstanceIntegrity(IntegrityReport& report) {
    InstanceRooms rooms;
    rooms.current = Run_GetCurrentRoom();
    for (int32_t index = 0; index < Run_RoomStateCount(); ++index) {
        const CRoom* state = Run_GetRoomState(index);
        // The current room is normally one of the states too, so it is left out here to avoid
        // listing it twice.
        if (state != nullptr && state != rooms.current) rooms.kept.push_back(state);
    }
    for (int32_t index = 0; index < Room_Number(); ++index)
        if (const CRoom* resource = Room_Data(index)) rooms.templates.push_back(resource);
    // Empty entries are skipped here; CheckCarried in the rooms family reports them.
    for (const CarriedInstance& carried : Run_CarriedInstances())
        if (carried.instance != nullptr) rooms.carried.push_back(carried.instance);
    Instance_CheckIntegrity(report, rooms);
}
