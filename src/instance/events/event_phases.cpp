/*
 * Runs the alarm, time line, keyboard and mouse events of one game step. Most phases read their
 * input or counters and then go through Event_DispatchPassWhere or Event_ForListedInstances, which
 * use the per-event object lists; time lines walk the room's active instances instead. The
 * dispatch stamp taken at the start of a pass keeps instances with a newer createStamp out of it.
 * Within the mouse phase the order of calls matters, since the position is stored first and the
 * later passes test against it.
 */
#include "instance/events/event_phases.h"

#include "input/gesture/gesture_events.h"
#include "input/input_access.h"
#include "input/input_hooks.h"
#include "instance/events/event_input.h"
#include "instance/events/timeline.h"
#include "instance/instances/room_instances.h"
#include "runtime/errors/kvl_exception.h"
#include "runtime/state/loaded_game.h"

namespace {

EventWindowVisibleTest g_windowVisible = nullptr;

// The mouse position of device 0 in room coordinates, read once per mouse phase.
float g_MouseX = 0, g_MouseY = 0;

// PerformEvent_TimeLineMoment lets script errors through, unlike Event_Perform. Catching them for
// each moment means one failing moment neither stops the later ones nor keeps the time line from
// moving on.
void RunMoment(CInstance* instance, int32_t timeLine, int32_t moment) {
    try {
        PerformEvent_TimeLineMoment(instance, instance, timeLine, moment);
    } catch (const QXKVLException& exception) {
        VM_ReportUnhandledException(exception);
    }
}

// Runs the moments an instance's time line passes this step and moves its position on.
void AdvanceTimeLine(CInstance* instance) {
    CInstancePathState* state = instance->pathState;
    const int32_t index = state->timeline_index;
    CTimeLine* line = TimeLine_Data(index);
    if (!line || line->Size() == 0) return;
    const double position = state->timeline_position, speed = state->timeline_speed;
    const bool looping = (instance->flags & INSTANCE_TIMELINE_LOOP) != 0;
    const double lastTime = line->GetMomentTime(line->Size() - 1);
    if (speed >= 0) {
        // With position 4 and speed 2 the range is [4, 6): moments at 4 and 5 run now, and one at
        // 6 waits for the next step. At speed 0 the time line moves only when code sets its
        // position: from 3 to 7 the moments at 3 up to 6 run.
        const double from = speed > 0 ? position : state->timelinePositionPrevious;
        const double to = speed > 0 ? position + speed : position;
        // Both bounds are moment indexes, with end excluded. If the position was set backwards at
        // speed 0, end is not above first and nothing runs.
        const int32_t first = line->FirstMomentAtOrAfter(from), end = line->FirstMomentAtOrAfter(to);
        for (int32_t m = first; m < end; ++m)
            RunMoment(instance, index, m);
        state->timelinePositionPrevious = static_cast<float>(position);
        state->timeline_position = static_cast<float>(to);
        // The test is strict because a moment exactly at the last time has not run yet when the
        // position arrives there. The overshoot is dropped: with a last time of 10, position 8 and
        // speed 4 give 12, which becomes 0, not 2.
        if (looping && state->timeline_position > lastTime) state->timeline_position = 0;
        return;
    }
    // Backwards the moments with times in (position + speed, position] run, latest first.
    const int32_t last = line->LastMomentAtOrBefore(position);
    // With position 5 and speed -2, a moment at 3 is at or before the target and so becomes stop,
    // which the loop leaves out; it runs in the next step.
    const int32_t stop = line->LastMomentAtOrBefore(position + speed);
    for (int32_t m = last; m > stop; --m)
        RunMoment(instance, index, m);
    state->timelinePositionPrevious = static_cast<float>(position);
    state->timeline_position = static_cast<float>(position + speed);
    if (looping && state->timeline_position < 0) state->timeline_position = static_cast<float>(lastTime);
}

void HeldButtons() {
    bool anyDown = false;
    for (int32_t button = 1; button <= 3; ++button) {
        // A button pressed and let go within one step may no longer be down, so a press counts as
        // held for that step.
        if (!IO_Button_Down(button, 0) && !IO_Button_Pressed(button, 0)) continue;
        Event_MouseLocal(button - 1);
        Event_MouseGlobal(49 + button);
        anyDown = true;
    }
    // Subtype 3 stands for no button and goes out once, to the instances under the mouse, with no
    // global counterpart.
    if (!anyDown) Event_MouseLocal(3);
}

} // namespace

void Event_SetWindowVisibleTest(EventWindowVisibleTest test) {
    g_windowVisible = test;
}

void Event_DispatchPass(int32_t type, int32_t subtype) {
    Event_DispatchPassWhere(type, subtype, [](CInstance*) { return true; });
}

void Event_DispatchStep(int32_t subtype) {
    Event_DispatchPass(EVENT_STEP, subtype);
}

void Event_DispatchAlarms() {
    // One stamp serves all twelve alarms, so an instance too new for alarm 0 is left out of alarms
    // 1 to 11 of this phase as well.
    const int64_t stamp = g_DispatchStamp++;
    for (int32_t alarm = 0; alarm < 12; ++alarm) {
        Event_ForListedInstances(EVENT_ALARM, alarm, stamp, [alarm](CInstance* instance) {
            // Negative values are left alone, so an idle alarm rests at -1. The count already
            // stands at 0 when the event runs, which lets the event set the alarm again: 2 goes to
            // 1, then to 0 and fires.
            if (instance->alarm[alarm] >= 0 && --instance->alarm[alarm] == 0)
                Event_Perform(instance, instance, EVENT_ALARM, alarm);
        });
    }
}

void Event_DispatchTimeLines() {
    const int64_t stamp = g_DispatchStamp++;
    if (!Room_Current) return;
    for (CInstance* instance = Room_Current->active.head; instance;) {
        CInstance* next = instance->roomNext;
        if (instance->IsLive() && instance->createStamp <= stamp &&
            (instance->flags & INSTANCE_TIMELINE_RUNNING) && instance->pathState &&
            instance->pathState->timeline_index >= 0)
            AdvanceTimeLine(instance);
        instance = next;
    }
}

void Event_KeyHeld(int32_t subtype) {
    Event_DispatchPass(EVENT_KEYBOARD, subtype);
}
void Event_KeyPressed(int32_t subtype) {
    Event_DispatchPass(EVENT_KEYPRESS, subtype);
}
void Event_KeyReleased(int32_t subtype) {
    Event_DispatchPass(EVENT_KEYRELEASE, subtype);
}

void Event_DispatchKeyboard() {
    // These start from the input layer's overall state because the loop below looks at keys from 8
    // up only; the loop can set them but never clears them.
    bool anyHeld = IO_AnyKey_Held() || IO_AnyKey_Pressed();
    bool anyPressed = IO_AnyKey_Pressed();
    bool anyReleased = IO_AnyKey_Released();
    for (int32_t key = 8; key <= 255; ++key) {
        const bool pressed = IO_Key_Pressed(key);
        // A key tapped within one step still gets its Keyboard event, then Key Press, then Key
        // Release, in that order.
        if (pressed || IO_Key_Down(key)) {
            Event_KeyHeld(key);
            if (pressed) {
                Event_KeyPressed(key);
                anyPressed = true;
            }
            anyHeld = true;
        }
        if (IO_Key_Released(key)) {
            Event_KeyReleased(key);
            anyReleased = true;
        }
    }
    Event_KeyHeld(anyHeld ? 1 : 0);
    Event_KeyPressed(anyPressed ? 1 : 0);
    Event_KeyReleased(anyReleased ? 1 : 0);
}

void Event_MouseLocal(int32_t subtype) {
    Event_DispatchPassWhere(EVENT_MOUSE, subtype, [](CInstance* instance) {
        return instance->CollisionPoint(g_MouseX, g_MouseY, true);
    });
}

void Event_MouseGlobal(int32_t subtype) {
    Event_DispatchPass(EVENT_MOUSE, subtype);
}

// Uses createStamp as a visited mark: an instance set to this stamp is skipped when the second
// list reaches it. The two passes below take higher stamps, so the mark does not exclude it there.
// All states are updated before the first event runs, so moving an instance in Mouse Enter does
// not alter its Mouse Leave test in this step.
void Event_MouseEnterLeave() {
    const int64_t stamp = g_DispatchStamp++;
    for (int32_t subtype : {10, 11}) {
        const ObjectEventList& list = ObjectLists_Get(EVENT_MOUSE, subtype);
        for (int32_t i = 0; i < list.count; ++i) {
            CObject* object = Object_Get(list.items[i]);
            if (!object) continue;
            for (auto* node = object->ownInstances.head; node; node = node->next) {
                CInstance* instance = node->value;
                if (!instance->IsLive() || instance->createStamp >= stamp) continue;
                // An instance whose object has both events is updated once.
                instance->createStamp = stamp;
                const uint16_t over = instance->CollisionPoint(g_MouseX, g_MouseY, true) ? 1 : 2;
                // The low two bits hold 1 for over or 2 for off, the next two hold what changed.
                // Going from off to over gives ((2 ^ 1) << 2) | 1 = 13, which contains 0x5 and
                // means enter; staying over gives 1, which does not. Going off gives 14, which
                // contains 0xA and means leave.
                instance->mouseOverState =
                    static_cast<uint16_t>((((instance->mouseOverState & 3) ^ over) << 2) | over);
            }
        }
    }
    Event_DispatchPassWhere(EVENT_MOUSE, 10,
                            [](CInstance* instance) { return (instance->mouseOverState & 0x5) == 0x5; });
    Event_DispatchPassWhere(EVENT_MOUSE, 11,
                            [](CInstance* instance) { return (instance->mouseOverState & 0xA) == 0xA; });
}

void Event_DispatchMouse() {
    if (g_windowVisible == nullptr || !g_windowVisible()) return;
    Gesture_ProcessTouches();
    // Read once, so that all passes of this phase test the same point even if an event moves the
    // view or the mouse meanwhile.
    g_MouseX = static_cast<float>(IO_GetMouseRoomX(0));
    g_MouseY = static_cast<float>(IO_GetMouseRoomY(0));
    // Decides whether the held events come before the pressed ones or after them; game code can
    // depend on that order.
    const bool newerLayout = g_LoadedGame.newerLayout;
    if (!newerLayout) HeldButtons();
    for (int32_t button = 1; button <= 3; ++button) {
        if (!IO_Button_Pressed(button, 0)) continue;
        // Button 1 gives 4 under the mouse and 53 globally, button 3 gives 6 and 55; subtype 12
        // goes out once for each pressed button.
        Event_MouseLocal(3 + button);
        Event_MouseGlobal(12);
        Event_MouseGlobal(52 + button);
    }
    if (newerLayout) HeldButtons();
    for (int32_t button = 1; button <= 3; ++button) {
        if (!IO_Button_Released(button, 0)) continue;
        Event_MouseLocal(6 + button);
        Event_MouseGlobal(13);
        Event_MouseGlobal(55 + button);
    }
    Event_MouseEnterLeave();
    if (IO_Wheel_Up(0)) Event_MouseGlobal(60);
    if (IO_Wheel_Down(0)) Event_MouseGlobal(61);
}
