// The ds_priority built-ins: the script interface to CDS_Priority. Main thread only, no lock.
#include "builtins/ds/ds_priority.h"
#include "builtins/ds_functions/ds_builtin_common.h"
#include "builtins/ds_functions/ds_families.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/rvalue.h"

namespace {

using Priorities = DsBuiltins<CDS_Priority, DS_PriorityTable>;

// ds_priority_add(queue, value, priority). Only the id is converted here. The value and priority
// go on as raw slots, so no conversion comes between finding the queue and using its pointer.
void Add(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (CDS_Priority* queue = Priorities::Live(args)) queue->Add(&args[1], &args[2]);
}

void ChangePriority(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (CDS_Priority* queue = Priorities::Live(args)) queue->ChangePriority(&args[1], &args[2]);
}

// With no live queue the result is left untouched. Otherwise DS_ReturnSlot copies the slot found,
// and a null slot becomes undefined.
void FindPriority(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (const CDS_Priority* queue = Priorities::Live(args))
        DS_ReturnSlot(result, queue->FindPriority(&args[1]));
}

void DeleteValue(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (CDS_Priority* queue = Priorities::Live(args)) queue->DeleteValue(&args[1]);
}

// The value of the lowest (highest) priority, removed; the number 0 when empty.
void DeleteMin(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // The queue fills in the result itself, because the value leaves it in the same call. FindMin
    // instead copies from a slot that stays in place.
    if (CDS_Priority* queue = Priorities::Live(args)) queue->DeleteMin(result);
}

// The queue is held const, so looking does not remove. A null slot answers undefined here, where
// DeleteMin answers 0 for an empty queue.
void FindMin(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (const CDS_Priority* queue = Priorities::Live(args)) DS_ReturnSlot(result, queue->FindMin());
}

void DeleteMax(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (CDS_Priority* queue = Priorities::Live(args)) queue->DeleteMax(result);
}

void FindMax(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (const CDS_Priority* queue = Priorities::Live(args)) DS_ReturnSlot(result, queue->FindMax());
}

// ds_priority_read(queue, text [, legacy]): the legacy flag is the third argument read as a boolean.
void Read(RValue*, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    // All arguments are converted before the lookup, since a conversion may run script code that
    // destroys the queue and would leave an earlier pointer dangling.
    const int32_t id = Arg_GetInt32(args, 0);
    const char* text = Arg_GetString(args, 1);
    // The count is tested first, so args[2] is not touched in a two-argument call: argc 2 gives
    // false, argc 3 gives args[2] as a boolean.
    const bool legacy = argc > 2 && Arg_GetBool(args, 2);
    // A text refused (memory included) leaves the queue as it was: the built-in answers nothing.
    if (CDS_Priority* queue = DS_Live(DS_PriorityTable, id)) (void)queue->ReadString(text, legacy);
}

} // namespace

void DS_AddPriorityFunctions() {
    Function_Add("ds_priority_create", Priorities::Create, 0);
    Function_Add("ds_priority_destroy", Priorities::Destroy, 1);
    Function_Add("ds_priority_clear", Priorities::Clear, 1);
    Function_Add("ds_priority_copy", Priorities::Copy, 2);
    Function_Add("ds_priority_size", Priorities::Size, 1);
    Function_Add("ds_priority_empty", Priorities::Empty, 1);
    // The count includes the queue id: 3 is id, value and priority.
    Function_Add("ds_priority_add", Add, 3);
    Function_Add("ds_priority_change_priority", ChangePriority, 3);
    Function_Add("ds_priority_find_priority", FindPriority, 2);
    Function_Add("ds_priority_delete_value", DeleteValue, 2);
    Function_Add("ds_priority_delete_min", DeleteMin, 1);
    Function_Add("ds_priority_find_min", FindMin, 1);
    Function_Add("ds_priority_delete_max", DeleteMax, 1);
    Function_Add("ds_priority_find_max", FindMax, 1);
    Function_Add("ds_priority_write", Priorities::Write, 1);
    // Uses the local Read, not the shared Priorities::Read, for the sake of the optional flag,
    // which the count of 2 leaves out.
    Function_Add("ds_priority_read", Read, 2);
}
