#include "room/room_table.h"

#include "base/data/data_image.h"
#include "gfx/surface/app_surface.h"
#include "instance/instances/room_instances.h"
#include "instance/instances/run_pending.h"
#include "room/background.h"
#include "room/camera/camera.h"
#include "room/camera/camera_manager.h"
#include "room/layers/layer_manager.h"
#include "room/room.h"
#include "room/room_start.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

int32_t Room_LastTileID = 10000000;

namespace {

std::vector<CRoom*> g_Rooms;
// Templates replaced by room_assign, until Room_ReleaseReplaced.
std::vector<CRoom*> g_ReplacedRooms;
std::vector<std::string> g_RoomNames;
std::vector<uint32_t> g_RoomOrder;

// Where the room order starts in the general chunk, by byte-code version.
uint32_t OrderPosition(uint8_t version) {
    if (version <= 7) return 44;
    if (version <= 9) return 100;
    if (version == 10) return 104;
    if (version == 11) return 112;
    if (version == 12) return 120;
    if (version == 13) return 124;
    return 128;
}

std::string NewRoomName(int32_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "__newroom%d", index);
    return name;
}

// A template's view cameras belong to the template: room end destroys only cameras made for the room
// it leaves.
void KeepViewCameras(const CRoom* room) {
    for (const RoomView& view : room->views)
        if (CCamera* camera = CCameraManager::GetCamera(view.cameraId)) camera->madeForRoom = 0;
}

// A room made for the tables, deleted should a refusal leave before it is listed, and with it the cameras
// cloned for its views (still made for the room: KeepViewCameras comes just before it is listed). It has
// no instances yet, so it needs none of the release of a listed room (which makes new empty maps).
struct MadeRoomDelete {
    void operator()(CRoom* room) const {
        for (const RoomView& view : room->views) {
            const CCamera* camera = CCameraManager::GetCamera(view.cameraId);
            if (camera && camera->madeForRoom) CCameraManager::DestroyCamera(view.cameraId);
        }
        delete room;
    }
};
using MadeRoom = std::unique_ptr<CRoom, MadeRoomDelete>;

// Room for one more entry in a table that will hold at least length entries: taken before anything is
// listed, so that a refusal leaves the tables as they were.
template <typename T> void ReserveOneMore(std::vector<T>& table, size_t length) {
    table.reserve(std::max(length, table.size()) + 1);
}

} // namespace

CRoom* Room_Data(int32_t index) {
    return index >= 0 && index < Room_Number() ? g_Rooms[index] : nullptr;
}

bool Room_Exists(int32_t index) {
    return Room_Data(index) != nullptr;
}

const char* Room_GetName(int32_t index) {
    if (!Room_Exists(index) || index >= static_cast<int32_t>(g_RoomNames.size())) return "<undefined>";
    return g_RoomNames[index].c_str();
}

int32_t Room_Find(const char* name) {
    if (!name) return -1;
    for (int32_t i = 0; i < Room_Number(); ++i)
        if (Room_Exists(i) && i < static_cast<int32_t>(g_RoomNames.size()) && g_RoomNames[i] == name)
            return i;
    return -1;
}

int32_t Room_Number() {
    return static_cast<int32_t>(g_Rooms.size());
}

int32_t Room_NameCount() {
    return static_cast<int32_t>(g_RoomNames.size());
}

int32_t Room_CountResources() {
    int32_t count = 0;
    for (const CRoom* room : g_Rooms)
        if (room) ++count;
    return count;
}

int32_t Room_First() {
    return g_RoomOrder.empty() ? -1 : static_cast<int32_t>(g_RoomOrder.front());
}

int32_t Room_Last() {
    return g_RoomOrder.empty() ? -1 : static_cast<int32_t>(g_RoomOrder.back());
}

int32_t Room_Next(int32_t index) {
    const int32_t count = Room_OrderCount();
    if (count < 2) return -1;
    for (int32_t i = count - 2; i >= 0; --i)
        if (static_cast<int32_t>(g_RoomOrder[i]) == index) return static_cast<int32_t>(g_RoomOrder[i + 1]);
    return static_cast<int32_t>(g_RoomOrder[1]);
}

int32_t Room_Previous(int32_t index) {
    const int32_t count = Room_OrderCount();
    if (count < 2) return -1;
    for (int32_t i = 1; i < count; ++i)
        if (static_cast<int32_t>(g_RoomOrder[i]) == index) return static_cast<int32_t>(g_RoomOrder[i - 1]);
    return static_cast<int32_t>(g_RoomOrder[count - 2]);
}

int32_t Room_OrderCount() {
    return static_cast<int32_t>(g_RoomOrder.size());
}

int32_t Room_OrderEntry(int32_t position) {
    return position >= 0 && position < Room_OrderCount() ? static_cast<int32_t>(g_RoomOrder[position]) : -1;
}

void Room_ReadGeneralChunk(CDataReader& general) {
    general.Seek(general.Begin() + 1);
    const uint8_t version = general.U8();
    general.Seek(general.Begin() + 12);
    Room_SetLastInstanceID(general.I32());
    Room_SetLastTileID(general.I32());
    g_RoomOrder.clear();
    const uint32_t at = general.Begin() + OrderPosition(version);
    if (general.Failed() || at > general.End() || general.End() - at < 4) return;
    general.Seek(at);
    const uint32_t count = general.Count(4);
    g_RoomOrder.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        g_RoomOrder.push_back(general.U32());
    if (general.Failed()) g_RoomOrder.clear();
    else if (Room_Number() > 0) Room_CheckOrder(general.Image());
}

void Room_CheckOrder(CDataImage& image) {
    for (size_t i = 0; i < g_RoomOrder.size(); ++i) {
        const uint32_t room = g_RoomOrder[i];
        if (room > INT32_MAX || !Room_Exists(static_cast<int32_t>(room))) {
            image.SetFault("entry %zu of the room order names room %u, which the game does not have", i, room);
            g_RoomOrder.clear();
            return;
        }
    }
}

void Room_SetLastInstanceID(int32_t id) {
    Room_InstanceIds.SetLast(id);
}

void Room_SetLastTileID(int32_t id) {
    Room_LastTileID = id;
}

void Room_SetTemplates(std::vector<CRoom*> rooms, std::vector<std::string> names) {
    Room_DeleteAll(g_Rooms);
    g_Rooms = std::move(rooms);
    g_RoomNames = std::move(names);
}

bool Room_Prepare() {
    return true;
}

void Room_FreeResources() {
    Room_ReleaseReplaced();
    Room_DeleteAll(g_Rooms);
    g_RoomNames.clear();
    g_RoomOrder.clear();
    // The GUI size a game set belongs to that game, not to the next one loaded in this process.
    GuiState& gui = GR_Gui();
    const GuiState start;
    gui.width = start.width;
    gui.height = start.height;
    gui.maximise = start.maximise;
    gui.xScale = start.xScale;
    gui.yScale = start.yScale;
    gui.xOffset = start.xOffset;
    gui.yOffset = start.yOffset;
}

void Room_PrepareGameData() {
    Background_Clear();
    Room_FreeResources();
    CCameraManager::PrepareForGameData();
}

void Room_FreeAll() {
    Run_FreeRoomStates();
    Room_ReleaseReplaced();
    Room_DeleteAll(g_Rooms);
    g_RoomNames.clear();
    g_RoomOrder.clear();
    Run_FrameNumber = 0;
    Run_SetConfirmedFrame(0);
    CCameraManager::ResetAll();
    g_DefaultCameraID = -1;
    Layer_ReleaseScriptInstance();
    Background_Clear();
}

int32_t Room_Add() {
    const int32_t index = static_cast<int32_t>(g_RoomNames.size());
    MadeRoom room(new CRoom());
    room->InitOwnDefinitions();
    std::string name = NewRoomName(index);
    room->name = name;
    ReserveOneMore(g_RoomNames, 0);
    ReserveOneMore(g_Rooms, static_cast<size_t>(index));
    g_RoomNames.push_back(std::move(name));
    if (index > Room_Number()) g_Rooms.resize(static_cast<size_t>(index), nullptr);
    g_Rooms.insert(g_Rooms.begin() + index, room.release());
    return index;
}

int32_t Room_Duplicate(int32_t index) {
    const CRoom* source = Room_Data(index);
    if (!source) return -1;
    const int32_t added = Room_Number();
    MadeRoom room(new CRoom());
    room->ownsDefinitions = 1;
    room->CreateFromResource(*source, false, false);
    std::string name = NewRoomName(added);
    room->name = name;
    ReserveOneMore(g_RoomNames, static_cast<size_t>(added));
    ReserveOneMore(g_Rooms, 0);
    if (added > static_cast<int32_t>(g_RoomNames.size())) g_RoomNames.resize(static_cast<size_t>(added));
    g_RoomNames.insert(g_RoomNames.begin() + added, std::move(name));
    KeepViewCameras(room.get());
    g_Rooms.push_back(room.release());
    return added;
}

bool Room_Assign(int32_t index, int32_t source) {
    if (!Room_Exists(index) || !Room_Exists(source)) return false;
    // The new template shares the source's definitions; its instances are made when the room is
    // entered, so no instance of another room's ids lives meanwhile.
    MadeRoom room(new CRoom());
    room->CreateFromResource(*g_Rooms[source], false, false);
    room->name = g_Rooms[index]->name;
    ReserveOneMore(g_ReplacedRooms, 0);
    KeepViewCameras(room.get());
    g_ReplacedRooms.push_back(g_Rooms[index]);
    g_Rooms[index] = room.release();
    return true;
}

void Room_ReleaseReplaced() {
    Room_DeleteAll(g_ReplacedRooms);
}
