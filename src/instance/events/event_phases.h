// The per-step dispatch passes of the Update phase. A pass takes the dispatch stamp and raises it,
// then visits, for each object listed for its event (in list order), the object's own instances; an
// instance runs the event, with itself as self and other, when it is live and existed before the
// pass began (its createStamp is not newer than the pass's stamp). The next instance is taken before
// an event runs.
#pragma once

#include "instance/instances/event_dispatch.h"
#include "instance/instances/instance.h"
#include "instance/instances/object.h"
#include "instance/instances/object_lists.h"

#include <cstdint>

// Calls visit(instance) for each own instance, live and not newer than stamp, of each object listed
// for (type, subtype), in list order; the next instance is taken before visit runs.
template <typename Visit>
void Event_ForListedInstances(int32_t type, int32_t subtype, int64_t stamp, Visit&& visit) {
    const ObjectEventList& list = ObjectLists_Get(type, subtype);
    for (int32_t i = 0; i < list.count; ++i) {
        CObject* object = Object_Get(list.items[i]);
        if (!object) continue;
        for (auto* node = object->ownInstances.head; node;) {
            auto* next = node->next;
            CInstance* instance = node->value;
            if (instance->IsLive() && instance->createStamp <= stamp) visit(instance);
            node = next;
        }
    }
}

// A common pass of (type, subtype) that performs the event only where accept(instance) holds. The test
// may run game code (a skeleton's Animation Event while its shape is posed), which may destroy or
// deactivate the instance: it is looked at again before its event.
template <typename Accept> void Event_DispatchPassWhere(int32_t type, int32_t subtype, Accept&& accept) {
    Event_ForListedInstances(type, subtype, g_DispatchStamp++, [&](CInstance* instance) {
        if (accept(instance) && instance->IsLive()) Event_Perform(instance, instance, type, subtype);
    });
}

// One common pass of (type, subtype) over the listed objects' own instances.
void Event_DispatchPass(int32_t type, int32_t subtype);
// Step (3, subtype): 0 step, 1 begin step, 2 end step.
void Event_DispatchStep(int32_t subtype);
// Alarms 0..11 in turn: each live instance of an object listed for (2, a) counts alarm a down when
// it is 0 or more and runs Alarm a when it reaches 0. An alarm set to n fires at the n-th alarm
// phase; one set to 0 never fires.
void Event_DispatchAlarms();
// For each live instance of the current room's active list with a running time line, in list
// order: at a speed above 0 the moments with times in [position, position + speed) run in order and
// the position moves on (past the last moment a looping time line restarts at 0); at a speed below 0
// those in (position + speed, position] run latest first (below 0 a looping one restarts at its last
// moment's time); at speed 0 those in [previous position, position) run.
void Event_DispatchTimeLines();
// Keyboard (5, k) for every key held or pressed, Key Press (9, k) for every key pressed, Key Release
// (10, k) for every key released, k from 8 to 255; then each of the three with subtype 1 (any key)
// or 0 (no key).
void Event_DispatchKeyboard();
// One pass each of Keyboard, Key Press and Key Release with the subtype.
void Event_KeyHeld(int32_t subtype);
void Event_KeyPressed(int32_t subtype);
void Event_KeyReleased(int32_t subtype);
// While the window is visible: touches, then the mouse events of the step: held and pressed on the
// instance under the mouse and globally, no button, released, enter and leave, the wheel.
void Event_DispatchMouse();
// (6, subtype) on the instances whose precise shape holds the mouse position.
void Event_MouseLocal(int32_t subtype);
// (6, subtype) on every instance.
void Event_MouseGlobal(int32_t subtype);
// Updates each instance's mouse-over state, then Mouse Enter (6, 10) where it just came over and
// Mouse Leave (6, 11) where it just went off.
void Event_MouseEnterLeave();
