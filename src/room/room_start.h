// Room start and room end: entering a room (building its run-time state from its template, or
// relinking the state of a persistent room visited before), placing the carried persistent
// instances, the creation events in creation order, Game Start, the room's creation code and Room
// Start; and leaving it (Room End, Game End when the game ends, carrying the persistent instances,
// keeping or releasing the room's state). Also the current room and the table of run-time states.
//
// The frame carries out a pending room change by Run_RoomEnd (false) then Run_RoomStart (n, false);
// the game starts with Run_RoomStart (first room, true) and ends with Run_RoomEnd (true). Pending
// instance changes are applied and the room purged after each group of events. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

class CRoom;

// The current room (null before the first room and between a room's release and the next start)
// and its index (-1 when none). Setting it also sets the instance layer's view of it.
CRoom* Run_GetCurrentRoom();
int32_t Run_GetCurrentRoomIndex();
void Run_SetCurrentRoom(CRoom* room);

// The run-time state of room index, or null.
CRoom* Run_GetRoomState(int32_t index);
// The length of the run-time state table.
int32_t Run_RoomStateCount();
// Releases and deletes every run-time state; the table becomes empty and there is no current room.
void Run_FreeRoomStates();
// Deletes every run-time state left without releasing its contents first (no Clean Up event runs), for a
// release that raised halfway; the table becomes empty and there is no current room.
void Run_DropRoomStates();
// The table sized to count entries (the game's start sizes it to the number of rooms); states beyond
// it are released and deleted.
void Run_SizeRoomStates(int32_t count);
// Installs the states of a loaded game state as the table (which must be empty) and makes the state at
// current the current room (none when that slot is empty or outside the table).
void Run_InstallRoomStates(std::vector<CRoom*> states, int32_t current);

// Enters room n (nothing for a negative index): the pending room action becomes -1. At game start the
// keyboard, keyboard string and mouse are cleared (IO_Clear); the particles of the ready-made effects
// (effect_create_*) are removed at every room start. At game start the
// per-event object lists are built first. A state kept from an earlier visit gets its instances back into
// their objects' lists and the id map and a rebuilt collision tree; otherwise a new state is made from
// template n (default settings when there is none) with its instances; instances of a kept state without a
// physics body get theirs built again from their objects' settings. In games of the newer data format the
// cameras get the room's view cameras. The carried persistent instances join the room (an instance of the
// same id already there takes over the carried state instead) with a new body, each on the layer named as
// the one it left (made at its depth when the room has no layer of that name) or on the automatic layer of
// its depth (the room's own layer element naming that id goes); then every layer element gets its
// run-time state and every instance not on a layer is placed on one. A new state's instances then get,
// in creation order, PreCreate, their pre-create code, Create, their creation code and flag 0x4 (carried
// ones only lose flag 0x100; one that its PreCreate event or code destroyed gets nothing more); each
// code runs as the event before it of the instance's object, which an error in it names. At game start
// every instance gets Game Start (7, 2); a new state runs the room's creation code on a new struct;
// every instance gets Room Start (7, 4), then the layer effects "room_start".
void Run_RoomStart(int32_t n, bool gameStart);
// Leaves the current room (nothing without one): in games of the newer data format the view cameras are
// kept with a persistent room and the cameras made for the room are destroyed otherwise; Room End (7, 5) on
// every instance with the pending room action set aside, and when the game ends Game End (7, 3) and Clean
// Up of the persistent instances; every instance of the room loses its physics object; the live persistent instances are carried (with the name of their
// layer); every layer element drops its run-time state; a persistent room keeps its other live
// instances (out of their objects' lists and the id map), any other room's state is released and
// deleted; the collision tree is reset.
void Run_RoomEnd(bool gameEnding);
