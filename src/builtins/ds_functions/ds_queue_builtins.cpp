// The ds_queue built-ins: the script interface to CDS_Queue. Main thread only, no lock.
#include "builtins/ds/ds_queue.h"
#include "builtins/ds_functions/ds_builtin_common.h"
#include "builtins/ds_functions/ds_families.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/rvalue.h"

namespace {

using Queues = DsBuiltins<CDS_Queue, DS_QueueTable>;

// ds_queue_enqueue(queue, value, ...): in argument order; the queue alone does nothing.
void Enqueue(RValue*, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    // This name is registered with -1 instead of a fixed count, so the body tests the count
    // itself. With the id alone there is nothing to add, and the id is not even looked up.
    if (argc < 2) return;
    CDS_Queue* queue = Queues::Live(args);
    if (queue == nullptr) return;
    // args[0] is the queue id, so the values start at index 1. For ds_queue_enqueue(q, 5, 7) argc
    // is 3: 5 goes in, then 7, and 5 is the first to come out.
    for (int32_t i = 1; i < argc; ++i)
        queue->Enqueue(&args[i]);
}

// The oldest value moves into the result; undefined when empty.
void Dequeue(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    CDS_Queue* queue = Queues::Live(args);
    // Undefined is written here only when a live queue has nothing to give; when Live returns
    // null, this body leaves the result alone.
    if (queue != nullptr && !queue->Dequeue(result)) DS_ReturnUndefined(result);
}

void Head(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // The pointer is const, so reading the head removes nothing: a second call with no dequeue
    // between sees the same value.
    if (const CDS_Queue* queue = Queues::Live(args)) DS_ReturnSlot(result, queue->Head());
}

void Tail(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (const CDS_Queue* queue = Queues::Live(args)) DS_ReturnSlot(result, queue->Tail());
}

} // namespace

// Eight of these bodies come from the shared template, bound to this container type and its table
// through Queues; only the four that handle single values are written above.
void DS_AddQueueFunctions() {
    Function_Add("ds_queue_create", Queues::Create, 0);
    Function_Add("ds_queue_destroy", Queues::Destroy, 1);
    Function_Add("ds_queue_clear", Queues::Clear, 1);
    Function_Add("ds_queue_copy", Queues::Copy, 2);
    Function_Add("ds_queue_size", Queues::Size, 1);
    Function_Add("ds_queue_empty", Queues::Empty, 1);
    Function_Add("ds_queue_enqueue", Enqueue, -1);
    Function_Add("ds_queue_dequeue", Dequeue, 1);
    Function_Add("ds_queue_head", Head, 1);
    Function_Add("ds_queue_tail", Tail, 1);
    Function_Add("ds_queue_write", Queues::Write, 1);
    Function_Add("ds_queue_read", Queues::Read, 2);
}
