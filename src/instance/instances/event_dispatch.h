// Event dispatch: PerformEvent runs one event of one object on one instance, with a nesting limit
// of 32 and a restriction while a room change is pending. The current event triple (object, type,
// subtype) is what event_object, event_type and event_number read.
#pragma once

#include <cstdint>

class CInstance;
class QXObjectBase;

enum EventType : int32_t {
    EVENT_CREATE = 0,
    EVENT_DESTROY = 1,
    EVENT_ALARM = 2,
    EVENT_STEP = 3,
    EVENT_COLLISION = 4,
    EVENT_KEYBOARD = 5,
    EVENT_MOUSE = 6,
    EVENT_OTHER = 7,
    EVENT_DRAW = 8,
    EVENT_KEYPRESS = 9,
    EVENT_KEYRELEASE = 10,
    EVENT_CLEANUP = 12,
    EVENT_GESTURE = 13,
    EVENT_PRECREATE = 14,
    EVENT_TIMELINE_MOMENT = 100000,
};

struct EventDispatchState {
    int32_t object;
    int32_t type;
    int32_t subtype;
};
extern EventDispatchState g_CurrentEvent;

constexpr int32_t kMaxEventNesting = 32;

// The core dispatch. A self that is not an instance raises "Attempt to dispatch event on
// non-instance object" and runs nothing. Without a current room, or while a room change is pending
// (except Create, Destroy, Alarm, Other and PreCreate of a persistent instance or in a persistent
// room; Clean Up is held back only by an error seen while muted), nothing runs. The event of object
// objectIndex (own or inherited) runs with the current triple set to (its declaring object, type,
// subtype); the 33rd nested perform raises the recursion error instead. The nesting count and the
// triple are restored however the event's code ends.
void PerformEvent(QXObjectBase* self, QXObjectBase* other, int32_t objectIndex, int32_t type,
                  int32_t subtype);
// PerformEvent without the instance check and without the room and room-change gates.
void PerformEvent_ForObject(QXObjectBase* self, QXObjectBase* other, int32_t objectIndex, int32_t type,
                            int32_t subtype);
// PerformEvent with the instance's own object; nothing for a null instance. A script exception that
// escapes goes to the unhandled-exception report, which ends the process.
void Event_Perform(CInstance* instance, QXObjectBase* other, int32_t type, int32_t subtype);
// Runs moment m of time line l on self: nothing while a room change is pending, for a missing time
// line or an empty moment. The current triple is (l, 100000, the moment's time) and the current time
// line l for the duration; a script action runs through its script with no arguments, an event action
// through CEvent::Execute. The nesting count is not used.
void PerformEvent_TimeLineMoment(CInstance* self, QXObjectBase* other, int32_t timeLine, int32_t moment);
// Performs the event on every live instance of the current room's active list, as self and other;
// nothing while a room change is pending. A dispatch pass: instances created meanwhile are skipped.
void Event_PerformAll(int32_t type, int32_t subtype);
// The nesting depth of PerformEvent now (0 between events).
int32_t Event_NestingDepth();
