// The "rooms" integrity family: the room table, the room order, the run-time room states and the
// persistent instances carried between rooms. At rest the table and its names are of one length, each
// template is named as its entry and holds no instances, and every entry of the order names a
// template; the current room is the state at the current index and the instance layer's current room;
// no room is held twice; a room's creation order is used up and its last tile index lies in its tiles.
// The instance lists of every state agree with their counts, links and tails, an instance is on one list
// of one room and the collector keeps it while it runs; a stored state's kept instances, and the carried
// instances, are live records (not freed, not dead) that no layer holds; a carried instance is
// persistent, carried once, and in no room's list nor in the id map.
#pragma once

class IntegrityReport;

void Room_CheckIntegrity(IntegrityReport& report);
