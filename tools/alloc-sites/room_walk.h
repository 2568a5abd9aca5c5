// The walk that judges the current room whole, after a scenario's step.
#pragma once

// Reports as problems what disagrees in the current room: instances of the room that are not the id
// map's or of no object, layers not in the layer map, elements not in the element map or naming another
// layer, instance elements bound to instances that are gone, and counts that differ from the lists. A
// game without a room is a problem only when a room is wanted.
void RoomWalk_Current(bool roomWanted);
