/*
 * Turns the linked list of stack trace frames into a script array of texts, walking the list once
 * to size the block and again to fill it.
 */
#include "script/builtins/vm_callstack.h"

#include <cstdio>

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/errors/stack_trace.h"
#include "runtime/gc/gc.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"

void F_DebugGetCallstack(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    int32_t maximum = argc > 0 ? Arg_GetInt32(args, 0) : 100;
    if (maximum < 0) maximum = 0;
    int32_t count = 0;
    for (const StackTraceFrame* frame = *g_ppStackTraceHead; frame != nullptr; frame = frame->previous)
        ++count;
    // With 5 frames and a maximum of 3, shown is 3 and the block has 4 elements; a maximum of 0
    // still gives an array of one.
    const int32_t shown = count < maximum ? count : maximum;
    MemoryManagerPtr<RValue> items(static_cast<RValue*>(
        MemoryManager_Alloc(sizeof(RValue) * static_cast<size_t>(shown + 1), __FILE__, __LINE__, true)));
    // The out-of-memory report has been made (muted, or its handler came back): the result stays.
    if (items == nullptr) return;
    RefDynamicArrayOfRValue* array = RefArray_New();
    array->items = items.release();
    array->length = shown + 1;
    const StackTraceFrame* frame = *g_ppStackTraceHead;
    // The loop stops short of the last element, which keeps the value the allocation gave it.
    for (int32_t k = 0; k < shown; ++k, frame = frame->previous) {
        RValue* element = &array->items[k];
        const char* name = frame->name != nullptr ? frame->name : "";
        if (frame->line < 0) {
            RValue_SetString(element, name);
        } else {
            char text[1024];
            std::snprintf(text, sizeof text, "%s:%d", name, frame->line + 1);
            RValue_SetString(element, text);
        }
    }
    // The old result is released only once the array is complete, so the early return above leaves
    // it intact.
    RValue_FreeAndSetUndefined(result);
    result->arr = array;
    result->kind = RVK_ARRAY;
}
