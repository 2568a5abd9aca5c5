/*
 * Gathers the message and moment keyframes that playing sequences and sprites pass over, and later
 * runs the script handlers for them. Collecting and running are separate passes joined by
 * file-wide lists: one shared range search appends keyframe pointers, and the broadcast and moment
 * passes walk them afterwards. Neither pass empties a list, so the caller must clear it before the
 * next round or the same entries run again. Until then the garbage collector must be given the
 * entries as roots, because the lists hold bare pointers. Messages reach sequences through the
 * room event path, which also serves the step events.
 */
#include "sequence/playback/sequence_events.h"

#include "runtime/state/event_data.h"

#include "base/scope/scoped_value.h"
#include "builtins/ds/ds_map.h"
#include "instance/events/event_phases.h"
#include "room/layers/layer.h"
#include "room/layers/layer_manager.h"
#include "room/room.h"
#include "room/room_start.h"
#include "runtime/gc/gc_generation.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/script_call.h"
#include "runtime/values/script_ref.h"
#include "sequence/objects/sequence_manager.h"
#include "sequence/playback/sequence_instance.h"
#include "sequence/tracks/keyframe_store.h"
#include "sequence/tracks/sequence.h"

#include <new>
#include <string>
#include <vector>


namespace {

// The id is the layer element's for a sequence event and the caller's ownerId for a sprite event;
// handlers receive it as element_id.
struct PendingEvent {
    Keyframe* keyframe;
    int64_t id;
};

struct PendingMoment {
    Keyframe* keyframe;
    CSequenceInstance* instance;
};

std::vector<PendingEvent> s_events;
std::vector<PendingMoment> s_moments;
std::vector<PendingEvent> s_spriteEvents;

constexpr int32_t kEventOther = 7;
constexpr int32_t kBroadcastMessage = 76;

// The method name of an event; room says whether the event runs for a whole room.
const char* EventMethodName(int32_t type, int32_t subtype, bool room) {
    switch (type) {
    case 0:
        return room ? nullptr : "event_create";
    case 1:
        return room ? nullptr : "event_destroy";
    case 12:
        return room ? nullptr : "event_clean_up";
    case 3:
        // Step and the type 7 events have a name whether or not they run for a room. Create,
        // destroy and clean-up return null for a room, which makes PerformRoomEvent do nothing for
        // them.
        return subtype == 0   ? "event_step"
               : subtype == 1 ? "event_step_begin"
               : subtype == 2 ? "event_step_end"
                              : nullptr;
    case kEventOther:
        return subtype == 75                  ? "event_async_system"
               : subtype == kBroadcastMessage ? "event_broadcast_message"
                                              : nullptr;
    default:
        return nullptr;
    }
}

// Calls the method a value holds, unbound, with self; nothing when it holds none.
void CallUnbound(RValue* value, QXObjectBase* self) {
    if (value == nullptr || RValue_GetKind(value) != RVK_OBJECT || value->obj == nullptr ||
        !Script_IsMethodObject(value->obj))
        return;
    auto* method = static_cast<CScriptRef*>(value->obj);
    // Clears the binding on the method object itself, so the call runs with the self passed in.
    // The change lasts after the call, for any other holder of the same method object too.
    RValue_FreeAndSetUndefined(&method->boundSelf);
    RValue result{};
    result.kind = RVK_UNDEFINED;
    Script_CallMethod(self, &result, value, 0, nullptr);
    RValue_Free(&result);
}

void CallSequenceMethod(CSequenceInstance* instance, const char* name) {
    CSequence* sequence = CSequenceManager::GetSequence(instance->sequenceIndex);
    if (sequence != nullptr) CallUnbound(sequence->FindVariable(name), instance);
}

// The keys a store's range search finds between the instance's two head positions, appended in the
// order of travel.
template <typename Append>
void CollectCrossed(const CKeyFrameStore* store, int32_t mode, float step, float length, float from, float to,
                    float direction, bool wrapped, Append&& append) {
    if (store == nullptr || store->count == 0) return;
    // A negative step means travel against the given direction, so the sign moves into the
    // direction: step -2 with direction 1 becomes step 2 with direction -1.
    if (step < 0) {
        direction = -direction;
        step = -step;
    }
    int32_t first[2], last[2];
    if (!store->FindKeysInRange(mode, 1 / step, length, from, to, direction, first, last, true, wrapped))
        return;
    // The search can return two ranges, and a negative first marks one as unused. Each range is
    // walked from first to last inclusive, downwards if last is smaller: first 4 and last 2 append
    // keys 4, 3, 2.
    for (int32_t range = 0; range < 2; ++range) {
        if (first[range] < 0) continue;
        const int32_t walk = last[range] >= first[range] ? 1 : -1;
        for (int32_t k = first[range];; k += walk) {
            append(store->keys[k]);
            if (k == last[range]) break;
        }
    }
}

// Head movement per frame. For speed type 0 the speed is per second and is divided by fps: speed
// 30 at 60 fps gives 0.5, and a speedScale of 2 makes it 1. A scale of 0 is left out of the
// product.
float InstanceStep(const CSequenceInstance* instance, const CSequence* sequence, double fps) {
    float step = sequence->playbackSpeed;
    if (sequence->playbackSpeedType == 0) step = static_cast<float>(step / fps);
    if (instance->speedScale != 0) step *= instance->speedScale;
    return step;
}

// event_data for one broadcast message: its map while the handlers run, then the map named before (a
// handler's own nested event gives the outer one its map back). The map is destroyed when the broadcast
// ends, however it ends, unless a handler destroyed it (and an id reused for a map of its own).
class EventDataScope {
  public:
    explicit EventDataScope(int32_t map)
        : m_map(map), m_serial(DsMap_SerialAt(map)), m_eventData(g_EventDataMap, map) {}
    // The map is deleted in the body, before the members are destroyed, so g_EventDataMap gets its
    // earlier value back just after. The serial, read at construction, tells this map from a later
    // one under the same id.
    ~EventDataScope() { DsMap_DeleteIfSerial(m_map, m_serial); }
    EventDataScope(const EventDataScope&) = delete;
    EventDataScope& operator=(const EventDataScope&) = delete;

  private:
    int32_t m_map;
    uint64_t m_serial;
    const ScopedValue<int32_t> m_eventData;
};

void Broadcast(const std::vector<PendingEvent>& pending, const char* eventType) {
    // A handler may collect more entries; only those present at the start are broadcast.
    const size_t count = pending.size();
    // The size is tested again on each turn because a handler may also clear the list. The entry
    // is copied for a similar reason: an append can reallocate the vector and leave a reference
    // dangling.
    for (size_t i = 0; i < count && i < pending.size(); ++i) {
        const PendingEvent entry = pending[i];
        const CTrackKeyBase* data = entry.keyframe->FirstKey();
        if (data == nullptr || data->keyType != KEY_MESSAGE_EVENT) continue;
        // The handlers may give the key other messages or take it off its keyframe: the messages are
        // copied before the first one runs.
        const auto* messages = static_cast<const CMessageEventKey*>(data);
        std::vector<std::string> texts;
        for (int32_t m = 0; m < messages->eventCount; ++m)
            texts.emplace_back(messages->events[m] != nullptr ? messages->events[m] : "");
        for (const std::string& text : texts) {
            // Each pair is a key, a number and a string; the null string makes element_id a
            // number. A fresh map is built for each text, so what one message's handlers change in
            // it doesn't reach the next.
            const int32_t map = DsMap_CreateFromPairs(3, "event_type", 0.0, eventType, "element_id",
                                                      static_cast<double>(entry.id), nullptr, "message", 0.0,
                                                      text.c_str());
            // A map refused without a raise is answered as a raise would be: no handler runs without its
            // event data.
            if (map < 0) throw std::bad_alloc();
            EventDataScope scope(map);
            // Sequences in the current room hear the message first, then the object instances,
            // whose filter accepts every one. Both run inside the scope, so they share one
            // event_data map.
            CSequenceManager::PerformRoomEvent(Run_GetCurrentRoom(), kEventOther, kBroadcastMessage);
            Event_DispatchPassWhere(kEventOther, kBroadcastMessage, [](CInstance*) { return true; });
        }
    }
}

} // namespace

// Reports the pointers in all three lists. Handlers run while entries are still waiting, so a
// keyframe or instance dropped by script must stay alive until its list is cleared. A new pending
// list would have to be added here.
void Sequence_CollectPendingRoots(GCGeneration& record) {
    for (const PendingEvent& entry : s_events)
        record.AddRoot(entry.keyframe);
    for (const PendingEvent& entry : s_spriteEvents)
        record.AddRoot(entry.keyframe);
    for (const PendingMoment& entry : s_moments) {
        record.AddRoot(entry.keyframe);
        record.AddRoot(entry.instance);
    }
}

// Leaves the sprite events alone; they have their own clear function and can be emptied at a
// different time.
void Sequence_ClearPendingEvents() {
    s_events.clear();
    s_moments.clear();
}

// The instance's head must already have been advanced for this frame, since the search covers the
// span from prevHeadPosition to headPosition and relies on wrappedThisFrame to know whether the
// head looped.
void Sequence_CollectMessageEvents(CSequenceInstance* instance, const CSequence* sequence, int32_t elementId,
                                   double fps) {
    CollectCrossed(sequence->messageEventStore, sequence->loopMode, InstanceStep(instance, sequence, fps),
                   sequence->length, instance->prevHeadPosition, instance->headPosition,
                   instance->headDirection, instance->wrappedThisFrame != 0, [elementId](Keyframe* keyframe) {
                       s_events.push_back({keyframe, elementId});
                   });
}

void Sequence_CollectMoments(CSequenceInstance* instance, const CSequence* sequence, int32_t, double fps) {
    CollectCrossed(sequence->momentStore, sequence->loopMode, InstanceStep(instance, sequence, fps),
                   sequence->length, instance->prevHeadPosition, instance->headPosition,
                   instance->headDirection, instance->wrappedThisFrame != 0, [instance](Keyframe* keyframe) {
                       s_moments.push_back({keyframe, instance});
                   });
}

// Sprites have no sequence instance here, so the caller supplies the span, direction and
// multiplier. The step follows the same rule as InstanceStep, with a multiplier of 0 ignored, and
// the search is always told that no wrap took place.
void Sequence_CollectSpriteEvents(const CSequence* spriteSequence, int64_t ownerId, double fps,
                                  float multiplier, float direction, float from, float to) {
    float step = spriteSequence->playbackSpeed;
    if (spriteSequence->playbackSpeedType == 0) step = static_cast<float>(step / fps);
    if (multiplier != 0) step *= multiplier;
    CollectCrossed(spriteSequence->messageEventStore, spriteSequence->loopMode, step, spriteSequence->length,
                   from, to, direction, false, [ownerId](Keyframe* keyframe) {
                       s_spriteEvents.push_back({keyframe, ownerId});
                   });
}

void Sequence_BroadcastSequenceEvents() {
    Broadcast(s_events, "sequence event");
}

void Sequence_BroadcastSpriteEvents() {
    Broadcast(s_spriteEvents, "sprite event");
}

void Sequence_ClearSpriteEvents() {
    s_spriteEvents.clear();
}

// Runs the method stored under "event" on each keyframe's first key, with the sequence instance as
// self. Moments added by a handler wait beyond the starting count, and a list cleared by a handler
// ends the loop.
void Sequence_CallMoments() {
    const size_t count = s_moments.size();
    for (size_t i = 0; i < count && i < s_moments.size(); ++i) {
        const PendingMoment entry = s_moments[i];
        if (entry.keyframe == nullptr || entry.instance == nullptr) continue;
        CTrackKeyBase* data = entry.keyframe->FirstKey();
        if (data != nullptr) CallUnbound(data->FindVariable("event"), entry.instance);
    }
}

// Counts keyframes, not messages: one entry can carry several texts, each broadcast separately.
int32_t Sequence_PendingEventCount() {
    return static_cast<int32_t>(s_events.size());
}

int32_t Sequence_PendingMomentCount() {
    return static_cast<int32_t>(s_moments.size());
}

int32_t Sequence_PendingSpriteEventCount() {
    return static_cast<int32_t>(s_spriteEvents.size());
}

namespace CSequenceManager {

// Unlike the room version, this doesn't look at paused or finished, so a create or destroy event
// reaches an instance in either state.
void PerformInstanceEvent(CSequenceInstance* instance, int32_t type, int32_t subtype) {
    const char* name = EventMethodName(type, subtype, false);
    if (instance != nullptr && name != nullptr) CallSequenceMethod(instance, name);
}

void PerformRoomEvent(CRoom* room, int32_t type, int32_t subtype) {
    const char* name = EventMethodName(type, subtype, true);
    if (room == nullptr || name == nullptr) return;
    // The ids are copied because a called method may add or remove sequence elements. Each id is
    // looked up again at its turn, so an element removed by an earlier method is skipped and one
    // added meanwhile isn't visited.
    const std::vector<int32_t> ids = room->sequenceElementIds;
    for (const int32_t id : ids) {
        CLayerElement* element = CLayerManager::GetElementFromID(room, id);
        if (element == nullptr || element->kind != LAYER_ELEMENT_SEQUENCE) continue;
        CSequenceInstance* instance =
            GetInstance(static_cast<CSequenceLayerElement*>(element)->instanceIndex);
        // Tested right before the call, so an instance that an earlier method in this pass paused
        // is already left out.
        if (instance == nullptr || instance->paused != 0 || instance->finished != 0) continue;
        CallSequenceMethod(instance, name);
    }
}

} // namespace CSequenceManager
