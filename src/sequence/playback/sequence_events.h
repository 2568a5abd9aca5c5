// Sequence events and moments: message-event keys broadcast their texts to the room as Broadcast
// Message events (Other 76) with an event_data map {"event_type", "element_id", "message"}; moment keys
// call their method with the sequence instance as self; a sequence asset's event methods
// ("event_create", "event_step", ...) run at the matching moments of the frame. Sequence-driven sprites
// raise "sprite event" broadcasts the same way.
//
// Pending lists: the message events and moments crossed are collected during the sequence update and
// acted on after every element was updated; the sprite events are collected during image advance
// and track evaluation and broadcast right after the Step event. The event data map exists only during
// one broadcast; it is destroyed and event_data reads -1 again however the handlers end. Main
// thread only.
#pragma once

#include <cstdint>

class CRoom;
struct GCGeneration;
class CSequence;
class CSequenceInstance;
class QXObjectBase;
struct RValue;

// Empties the pending message events and moments (the start of the sequence update).
void Sequence_ClearPendingEvents();
// Collects the message events (moments) the instance's head crossed this frame into the pending list.
void Sequence_CollectMessageEvents(CSequenceInstance* instance, const CSequence* sequence, int32_t elementId,
                                   double fps);
void Sequence_CollectMoments(CSequenceInstance* instance, const CSequence* sequence, int32_t elementId,
                             double fps);
// Collects the message events of a sprite's own sequence between two of its positions, for owner.
void Sequence_CollectSpriteEvents(const CSequence* spriteSequence, int64_t ownerId, double fps,
                                  float multiplier, float direction, float from, float to);

// Broadcasts every text of every pending message event: the sequences' "event_broadcast_message"
// methods, then Other 76 on every instance that existed before the broadcast. A text whose event map
// memory refuses is not broadcast: the refusal goes on to the caller (std::bad_alloc when it did not
// raise).
void Sequence_BroadcastSequenceEvents();
// The same for the sprite events ("sprite event"); Sequence_ClearSpriteEvents empties their list.
void Sequence_BroadcastSpriteEvents();
void Sequence_ClearSpriteEvents();
// Calls the pending moments' methods with their instance as self, in order.
void Sequence_CallMoments();
// The collector's roots of the pending lists: their keyframes and instances stay alive until acted on.
void Sequence_CollectPendingRoots(GCGeneration& record);
// Number of pending entries (for tests and the debugger).
int32_t Sequence_PendingEventCount();
int32_t Sequence_PendingMomentCount();
int32_t Sequence_PendingSpriteEventCount();

namespace CSequenceManager {
// Runs the sequence's method for the event (Create, Destroy, Clean Up, Step 0..2, Other 75 and 76) on
// the instance, with the instance as self; nothing for other events or without a method.
void PerformInstanceEvent(CSequenceInstance* instance, int32_t type, int32_t subtype);
// The same for every sequence element of the room whose instance is neither paused nor finished
// (Step 0..2, Other 75 and 76 only).
void PerformRoomEvent(CRoom* room, int32_t type, int32_t subtype);
} // namespace CSequenceManager
