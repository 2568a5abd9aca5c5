// The frame's pending state between event phases: the pending room action and the application of
// the instance changes that a phase recorded.
#pragma once

#include <cstdint>

class CInstance;

// -1 none; n >= 0 go to room n; -100 and -400 end the game; -200 restart; -300 load a saved game.
// While it is not -1, event dispatch is restricted.
extern int32_t Run_PendingRoomAction;

// Called after each event phase: activation changes move instances between the current room's
// lists, changed instances are relinked to their new objects (losing flag 0x40000), and the
// depth-changed list is emptied; then all three lists are empty.
void Run_ApplyPendingChanges();
// Removes an instance that is being freed from the pending lists and the current room's lists.
void Run_ForgetInstance(CInstance* instance);
