// The instance changes that an event phase recorded, applied between phases (the pending room
// action itself is runtime/runner_state.h's Run_PendingRoomAction).
#pragma once

#include <cstdint>

class CInstance;

// Called after each event phase: activation changes move instances between the current room's
// lists, changed instances are relinked to their new objects (losing flag 0x40000), and instances
// whose depth changed are re-placed on the room's layers; then all three lists are empty. Last, the
// particle systems whose depth was set move to their new layers.
void Run_ApplyPendingChanges();
// Removes an instance that is being freed from the pending lists and the current room's lists.
void Run_ForgetInstance(CInstance* instance);
