#include "instance/instances/event_dispatch.h"

#include "instance/events/timeline.h"
#include "instance/instances/event.h"
#include "instance/instances/instance.h"
#include "instance/instances/object.h"
#include "instance/instances/room_instances.h"
#include "instance/instances/run_pending.h"
#include "runtime/errors/kvl_exception.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"
#include "script/code/script_table.h"

EventDispatchState g_CurrentEvent{-1, -1, -1};

namespace {

int32_t g_Nesting = 0;

// Types that run on a persistent instance or in a persistent room while a room change is pending:
// Create, Destroy, Alarm, Other and PreCreate.
constexpr uint32_t kRunDuringRoomChange = 0x4087;

// Restores the nesting count and the event triple when the event ends, normally or by a script
// error, so that a thrown error cannot leave later events refused.
class NestingScope {
  public:
    NestingScope() : m_saved(g_CurrentEvent) { ++g_Nesting; }
    ~NestingScope() {
        g_CurrentEvent = m_saved;
        --g_Nesting;
    }
    NestingScope(const NestingScope&) = delete;
    NestingScope& operator=(const NestingScope&) = delete;

  private:
    EventDispatchState m_saved;
};

void RunEvent(CInstance* self, QXObjectBase* other, int32_t objectIndex, int32_t type, int32_t subtype) {
    CObject* object = Object_Get(objectIndex);
    if (!object) return;
    CEvent* event = object->GetEvent(type, subtype);
    if (!event) return;
    NestingScope scope;
    if (g_Nesting > kMaxEventNesting) {
        Code_RaiseError(
            "PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
        return;
    }
    g_CurrentEvent = {event->ownerObject, type, subtype};
    event->Execute(self, other);
}

bool IsInstance(const QXObjectBase* self) {
    return self && self->objectKind == OBJECT_KIND_INSTANCE;
}

} // namespace

void PerformEvent(QXObjectBase* self, QXObjectBase* other, int32_t objectIndex, int32_t type,
                  int32_t subtype) {
    if (!IsInstance(self)) {
        Code_RaiseError("Attempt to dispatch event on non-instance object");
        // Muted errors come back here; the event code would read instance fields of a struct.
        return;
    }
    CInstance* instance = static_cast<CInstance*>(self);
    if (!Room_Current) return;
    if (type == EVENT_CLEANUP) {
        if (g_CodeErrorSeen) return;
    } else if (Run_PendingRoomAction != -1) {
        const bool persistent = (instance->flags & INSTANCE_PERSISTENT) || Room_Current->persistent;
        const bool allowed = type >= 0 && type <= 14 && ((kRunDuringRoomChange >> type) & 1);
        if (!persistent || !allowed) return;
    }
    RunEvent(instance, other, objectIndex, type, subtype);
}

void PerformEvent_ForObject(QXObjectBase* self, QXObjectBase* other, int32_t objectIndex, int32_t type,
                            int32_t subtype) {
    if (!IsInstance(self)) {
        Code_RaiseError("Attempt to dispatch event on non-instance object");
        return;
    }
    RunEvent(static_cast<CInstance*>(self), other, objectIndex, type, subtype);
}

void Event_Perform(CInstance* instance, QXObjectBase* other, int32_t type, int32_t subtype) {
    if (!instance) return;
    try {
        PerformEvent(instance, other, instance->object_index, type, subtype);
    } catch (const QXKVLException& exception) {
        VM_ReportUnhandledException(exception);
    }
}

void PerformEvent_TimeLineMoment(CInstance* self, QXObjectBase* other, int32_t timeLine, int32_t moment) {
    if (Run_PendingRoomAction != -1) return;
    CTimeLine* line = TimeLine_Data(timeLine);
    if (!line) return;
    const TimeLineAction action = line->GetMomentEvent(moment);
    if (action.IsEmpty()) return;
    struct TripleScope {
        EventDispatchState saved = g_CurrentEvent;
        int32_t savedTimeLine = g_CurrentTimeLine;
        ~TripleScope() {
            g_CurrentEvent = saved;
            g_CurrentTimeLine = savedTimeLine;
        }
    } scope;
    g_CurrentEvent = {timeLine, EVENT_TIMELINE_MOMENT, line->GetMomentTime(moment)};
    g_CurrentTimeLine = timeLine;
    if (action.event) {
        action.event->Execute(self, other);
        return;
    }
    RValue result{};
    result.kind = RVK_UNDEFINED;
    Script_Perform(action.scriptId, self, other, 0, &result, nullptr);
    RValue_Free(&result);
}

void Event_PerformAll(int32_t type, int32_t subtype) {
    if (Run_PendingRoomAction != -1 || !Room_Current) return;
    // Instances the events create join the list's tail; they wait for the next pass, so that an event
    // that creates an instance of its own object cannot keep this one going.
    const int64_t stamp = g_DispatchStamp++;
    for (CInstance* instance = Room_Current->active.head; instance;) {
        CInstance* next = instance->roomNext;
        if (!(instance->flags & INSTANCE_NOT_LIVE) && instance->createStamp <= stamp)
            PerformEvent(instance, instance, instance->object_index, type, subtype);
        instance = next;
    }
}

int32_t Event_NestingDepth() {
    return g_Nesting;
}
