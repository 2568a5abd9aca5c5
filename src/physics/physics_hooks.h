// The physics layer's part in the layers below it: the instance hooks (bodies for new instances,
// physics objects released when instances leave their rooms) and the motion phase of a room with a
// world. Main thread only.
#pragma once

class CRoomInstances;

// Installs the instance layer's physics hooks, the library's assertion hook and the integrity check's
// family "physics particles". Installing again changes nothing.
void Physics_Install();
// The motion phase with the current room's world: one world update at the frame rate (the game
// clock's in games of the newer format, else the room speed). False (nothing done) without a world.
bool Physics_MotionPhase(CRoomInstances* room, bool pathsActive);
