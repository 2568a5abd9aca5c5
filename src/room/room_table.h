// The room templates by index with their names, the room order of the general chunk, the instance
// and tile id counters, and the template makers behind room_add, room_duplicate and room_assign.
//
// An index outside the table, or an empty entry, is an absent room. The room order holds room
// indices in play order; a room may appear in it more than once. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CDataImage;
class CDataReader;
class CRoom;

// The template at index, or null.
CRoom* Room_Data(int32_t index);
bool Room_Exists(int32_t index);
// The name, or "<undefined>" for an absent room.
const char* Room_GetName(int32_t index);
// The first present index whose name equals text exactly (case-sensitive), else -1.
int32_t Room_Find(const char* name);
// The length of the room table; the number of present templates.
int32_t Room_Number();
int32_t Room_CountResources();
// The length of the name table (the integrity check holds it to the room table's).
int32_t Room_NameCount();

// The first and last room of the order; -1 for an empty order.
int32_t Room_First();
int32_t Room_Last();
// -1 when the order holds fewer than 2 rooms. Else the entry after the last occurrence of index
// (searched from the second-to-last position back); the second entry when index is not there.
int32_t Room_Next(int32_t index);
// -1 when the order holds fewer than 2 rooms. Else the entry before the first occurrence of index
// (searched from the second position on); the second-to-last entry when index is not there.
int32_t Room_Previous(int32_t index);
// The order's length, and its entry at position (-1 outside it).
int32_t Room_OrderCount();
int32_t Room_OrderEntry(int32_t position);

// The general chunk's part of the room module: the instance and tile id counters (bytes 12 and 16)
// and the room order (a count and that many u32 room indices at a position that the byte-code
// version in byte 1 selects). A chunk that ends before the count has an empty order; entries that
// run past the chunk are a fault of the image, and so is an entry that names no room of the table
// when the ROOM chunk came first.
void Room_ReadGeneralChunk(CDataReader& general);
// A fault of the image unless every entry of the room order names a template of the table: the
// ROOM reader's last step, so that the game never starts in (or goes to) a room it does not have.
void Room_CheckOrder(CDataImage& image);
void Room_SetLastInstanceID(int32_t id);
void Room_SetLastTileID(int32_t id);
extern int32_t Room_LastTileID;

// Reads the ROOM chunk: one template per non-empty entry, with its name. A fault of the image (a
// record or a list outside the chunk) leaves the table empty.
void Room_Load(CDataReader& body);
// What a room record's sequence list (record version 3 on: a count, then that many sequence indices)
// becomes: the sequence subsystem installs it. The list is handed over as read (count first); without
// a hook it is skipped.
using RoomSequenceListHook = void (*)(CRoom* room, const int32_t* list);
void Room_SetSequenceListHook(RoomSequenceListHook hook);
// Installs the templates (owned) and names that the ROOM reader made, replacing the table.
void Room_SetTemplates(std::vector<CRoom*> rooms, std::vector<std::string> names);
// Rooms need no preparation: answers true.
bool Room_Prepare();

// Before the game data is (re)loaded: every template is released and deleted; the names and the
// order are emptied; the GUI display settings (size, maximise, scales, offsets) return to their start
// values.
void Room_FreeResources();
// Before the chunk walk: the background table is emptied, the templates freed (Room_FreeResources) and
// the cameras reset, with the GUI pass's default camera in games of the newer data format.
void Room_PrepareGameData();
// Shut-down: no current room; every run-time state and every template is released and deleted; the
// order and the names are freed; the frame number returns to 0; every camera, the script instances and
// every background are freed.
void Room_FreeAll();

// A new template with default settings and private (empty) definitions, named "__newroom%d" with its
// index, which is the number of names; answers the index.
int32_t Room_Add();
// A new template at the end of the table filled from the template at index (settings, views with
// cameras of their own that room ends leave alone, private copies of the definitions; no instances),
// named "__newroom%d" with its index; -1 when the room is absent.
int32_t Room_Duplicate(int32_t index);
// Replaces the template at index by one made from source: its settings, views (with cameras of their
// own, as for Room_Duplicate), legacy tiles and (shared) definitions, whose instances are made when the
// room is entered. False when either room is absent. The replaced template leaves the table at once
// but is kept whole until Room_ReleaseReplaced: engine code that took it (a built-in reading its
// arguments, a layer walk running Destroy events) may be working on it.
[[nodiscard]] bool Room_Assign(int32_t index, int32_t source);
// Deletes the templates room_assign replaced: at the frame's end, when no engine code holds one, and
// when the rooms are freed.
void Room_ReleaseReplaced();
