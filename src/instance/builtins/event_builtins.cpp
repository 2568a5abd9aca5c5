// The event and alarm built-ins. Every argument is read as a 32-bit integer; the event built-ins
// leave the result as the caller prepared it.
#include "instance/builtins/event_builtins.h"

#include "instance/instances/event_dispatch.h"
#include "instance/instances/instance.h"
#include "instance/instances/object.h"
#include "io/async_queue.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"

namespace {

CInstance* AsInstance(QXObjectBase* object) {
    // Null covers both no object and an object of another kind, so callers that treat those
    // differently test the original pointer again.
    return object && object->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(object) : nullptr;
}

// An instance goes through Event_Perform; any other object goes to PerformEvent with -1 in place
// of an object index. Without a self nothing happens.
void F_EventPerform(RValue*, QXObjectBase* self, QXObjectBase* other, int32_t, RValue* args) {
    const int32_t type = Arg_GetInt32(args, 0), subtype = Arg_GetInt32(args, 1);
    if (CInstance* instance = AsInstance(self))
        Event_Perform(instance, other, type, subtype);
    else if (self)
        PerformEvent(self, other, -1, type, subtype);
}

void F_EventPerformObject(RValue*, QXObjectBase* self, QXObjectBase* other, int32_t, RValue* args) {
    const int32_t object = Arg_GetInt32(args, 0), type = Arg_GetInt32(args, 1), subtype = Arg_GetInt32(args, 2);
    // Here the script names the object, so self is passed on without the instance test.
    PerformEvent(self, other, object, type, subtype);
}

void F_EventUser(RValue*, QXObjectBase* self, QXObjectBase* other, int32_t, RValue* args) {
    // User event 0 is subtype 10. The sum is made in 64 bits because an argument of 2147483647
    // gives 2147483657, which would overflow 32.
    const int64_t wide = int64_t{10} + Arg_GetInt32(args, 0);
    // No event has a subtype past the int32 range.
    if (wide > INT32_MAX) return;
    const auto subtype = static_cast<int32_t>(wide);
    if (CInstance* instance = AsInstance(self))
        Event_Perform(instance, other, EVENT_OTHER, subtype);
    else if (self)
        PerformEvent(self, other, -1, EVENT_OTHER, subtype);
}

void F_EventInherited(RValue*, QXObjectBase* self, QXObjectBase* other, int32_t, RValue*) {
    // The lookup starts from the object recorded for the running event, not from self's own
    // object, and the same type and subtype are then performed for its parent.
    CObject* object = Object_Get(g_CurrentEvent.object);
    if (!object) {
        Code_RaiseError("Attempt to dispatch event on non-instance object");
        return;
    }
    PerformEvent(self, other, object->parentIndex, g_CurrentEvent.type, g_CurrentEvent.subtype);
}

// The map becomes a finished result of that kind, delivered (and then destroyed) by the next
// asynchronous phase; refused memory raises and leaves the map the script's.
void F_EventPerformAsync(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t kind = Arg_GetInt32(args, 0);
    // The script gives the kind first and the map second; this call takes them the other way
    // round.
    Async_PostScriptDSMapEvent(Arg_GetInt32(args, 1), kind);
}

void F_AlarmGet(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0);
    CInstance* instance = AsInstance(self);
    result->kind = RVK_NUMBER;
    // A self that is not an instance reads as -1.
    result->val = instance ? Instance_GetAlarm(instance, index) : -1;
}

void F_AlarmSet(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0), value = Arg_GetInt32(args, 1);
    // Both arguments are converted before this test, even when self is no instance and the call
    // changes nothing.
    if (CInstance* instance = AsInstance(self)) Instance_SetAlarm(instance, index, value);
}

} // namespace

// Each number equals the count of arguments its function reads. The functions index args without
// looking at the argument count, so the two must change together.
void Event_InitFunctions() {
    Function_Add("event_perform", F_EventPerform, 2);
    Function_Add("event_perform_object", F_EventPerformObject, 3);
    Function_Add("event_perform_async", F_EventPerformAsync, 2);
    Function_Add("event_user", F_EventUser, 1);
    Function_Add("event_inherited", F_EventInherited, 0);
    Function_Add("alarm_get", F_AlarmGet, 1);
    Function_Add("alarm_set", F_AlarmSet, 2);
}
