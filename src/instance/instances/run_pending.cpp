#include "instance/instances/run_pending.h"

#include "gfx/particle/particle_layers.h"
#include "instance/instances/instance.h"
#include "instance/instances/object.h"
#include "instance/instances/object_links_ahead.h"
#include "instance/instances/pending_lists.h"
#include "instance/instances/room_instances.h"
#include "runtime/state/profiler_section.h"

int32_t Run_PendingRoomAction = -1;
int64_t Run_FrameNumber = 0;

namespace {
int64_t s_confirmedFrame = 0;

// Relinks each changed instance to its new object, when it is on its room's active list. The nodes of
// the new links are made before any instance moves: a refusal, raised or not, leaves every change
// pending as it was. The moves then ask for no memory.
void ApplyObjectChanges() {
    if (ChangedInstanceList.count == 0) return;
    ObjectLinksAhead links;
    for (int32_t i = 0; i < ChangedInstanceList.count; ++i) {
        CInstance* instance = ChangedInstanceList[i];
        if (instance->object && !(instance->flags & INSTANCE_IN_DEACTIVATED_LIST))
            links.Add(instance->object, instance);
    }
    for (int32_t i = 0; i < ChangedInstanceList.count; ++i) {
        CInstance* instance = ChangedInstanceList[i];
        instance->LeaveChangedFromObject();
        instance->flags &= ~INSTANCE_OBJECT_CHANGED;
    }
    links.Apply();
    ChangedInstanceList.Clear();
}
} // namespace

int64_t Run_GetConfirmedFrame() {
    return s_confirmedFrame;
}

void Run_SetConfirmedFrame(int64_t frame) {
    s_confirmedFrame = frame;
}

void Run_ApplyPendingChanges() {
    ProfilerScope section(PROFILER_ENGINE, PROFILE_UPDATE_ACTIVE_LISTS);
    if (ActivationChangeList.count > 0) {
        if (Room_Current) Room_Current->UpdateActiveLists();
        ActivationChangeList.Clear();
    }
    Object_ApplyAncestorRemovals();
    ApplyObjectChanges();
    if (Room_Current)
        for (int32_t i = 0; i < DepthChangedList.count; ++i)
            Room_Current->DepthChanged(DepthChangedList[i]);
    DepthChangedList.Clear();
    ParticleSystem_ApplyDepthQueue();
}

void Run_ForgetInstance(CInstance* instance) {
    PendingLists_Forget(instance);
    if (Room_Current) Room_Current->RemoveDeactivated(instance);
}
