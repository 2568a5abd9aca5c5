// The frame's pending work: the room action that the frame carries out after the current event phase,
// the frame number, and the instance changes that an event phase recorded, applied between phases. The
// runner's frame drives them; rooms, saved games and rollback read and set them too.
#pragma once

#include <cstdint>

class CInstance;

// The room action that the frame carries out after the current event phase: -1 none; n >= 0 go to
// room n; -100 and -400 end the game; -200 restart; -300 load a saved game. While it is not -1,
// event dispatch is restricted.
extern int32_t Run_PendingRoomAction;
// The runner's frame number: the frame raises it by one each frame. Deferred destructions are due
// by it.
extern int64_t Run_FrameNumber;
// The last frame that rollback confirmed (0 until a session sets it): an instance marked for deferred
// destruction is freed by the room's purge only once its stamp lies before it, since until then a
// rollback may load a state that holds the instance again.
int64_t Run_GetConfirmedFrame();
void Run_SetConfirmedFrame(int64_t frame);

// Called after each event phase: activation changes move instances between the current room's
// lists, instances leave the lists of ancestors that a parent change took from their object, changed
// instances are relinked to their new objects (losing flag 0x40000), and instances
// whose depth changed are re-placed on the room's layers; then all three lists are empty. Last, the
// particle systems whose depth was set move to their new layers.
void Run_ApplyPendingChanges();
// Removes an instance that is being freed from the pending lists and the current room's lists.
void Run_ForgetInstance(CInstance* instance);
