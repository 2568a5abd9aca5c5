/*
 * Connects the sequence code to the layers below it by registering functions and filling hook
 * slots, so that those layers can call up without naming it. One public function makes all the
 * connections; the two small ones before it fit a sequence call to the signature its hook wants.
 */
#include "sequence/sequence_install.h"

#include "base/integrity/integrity_check.h"
#include "builtins/assets/asset_lookup.h"
#include "instance/instances/event_dispatch.h"
#include "io/async_queue.h"
#include "room/room_start.h"
#include "room/room_table.h"
#include "runtime/gc/gc_roots.h"
#include "sequence/curves/anim_curve.h"
#include "sequence/curves/anim_curve_integrity.h"
#include "sequence/layers/sequence_layer_access.h"
#include "sequence/layers/sequence_layer_hooks.h"
#include "sequence/objects/sequence_data.h"
#include "sequence/objects/sequence_manager.h"
#include "sequence/playback/sequence_events.h"
#include "sequence/playback/sequence_track_draw.h"
#include "sequence/sequence_integrity.h"
#include "sprite/sprite_hooks.h"

namespace {

constexpr int32_t kSystemEvent = 75;

// The room is asked for when the event is raised, not when the hook is installed, so the event
// goes to whichever room is current then.
void PerformSystemEvent() {
    CSequenceManager::PerformRoomEvent(Run_GetCurrentRoom(), EVENT_OTHER, kSystemEvent);
}

// The position of frame 0 of a sprite's own sequence: its frames track's first key.
bool SpriteFramesStart(QXObjectBase* sequence, float* start) {
    // Passed by address as the call wants it; what the call leaves in it is dropped, and the
    // caller gets the position and the call's own answer.
    float index = 0;
    return Sequence_SpriteFramePosition(sequence, &index, start);
}

} // namespace

void Sequence_Install() {
    Asset_RegisterType(ASSET_SEQUENCE, Sequence_FindByName, Sequence_GetName);
    Asset_RegisterType(ASSET_ANIMATION_CURVE, AnimCurve_FindByName, AnimCurve_GetName);
    g_SpriteKindHooks.sequenceRead = Sequence_ReadSpriteRecord;
    g_SpriteKindHooks.sequenceFramesStart = SpriteFramesStart;
    Room_SetSequenceListHook(CSequenceManager::AddRoomSequenceElements);
    Sequence_InstallLayerHooks();
    Sequence_InstallTrackDrawing();
    GC_AddRootSource(Sequence_CollectPendingRoots);
    Async_SetSystemEventHook(PerformSystemEvent);
    Integrity_AddFamily("sequences", Sequence_CheckIntegrity);
    Integrity_AddFamily("animation curves", AnimCurve_CheckIntegrity);
}
