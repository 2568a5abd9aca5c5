/*
 * Gives scripts control of the garbage collector and a view of its work. The small functions pass
 * a request or setting straight to the collector, while the statistics function builds a new
 * struct from the shared collector state g_GC. All of them become callable once the registration
 * function at the end has run.
 */
#include "script/builtins/gc_builtins.h"

#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_state.h"
#include "runtime/gc/gc_thread.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"

namespace {

void F_GCCollect(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    GC_RequestCollection();
}

void F_GCEnable(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    GC_SetFrameWorkEnabled(Arg_GetBool(args, 0));
}

void F_GCIsEnabled(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, GC_IsFrameWorkEnabled() ? 1.0 : 0.0);
}

void F_GCTargetFrameTime(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    GC_SetBudget(Arg_GetInt64(args, 0));
}

void F_GCGetTargetFrameTime(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    // The budget is written as a 64-bit integer, the type the setter reads, so it makes the round
    // trip without passing through a real.
    result->v64 = GC_GetBudget();
    result->flags = 0;
    result->kind = RVK_INT64;
}

void F_GCGetStats(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    QXObjectBase* stats = GC_AllocObject(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    // Marked, collected and traversal figures belong to a collection that completed this frame;
    // otherwise they read 0. The free time, frame number and generation below are reported either
    // way.
    const bool completed = g_GC.completedThisFrame;
    const GCGeneration& last = g_GC.generations[g_GC.lastCollectedGeneration];
    stats->AddReal("objects_touched", completed ? last.lastMarked : 0, 0);
    stats->AddReal("objects_collected", completed ? last.lastCollected : 0, 0);
    stats->AddReal("traversal_time", completed ? static_cast<double>(last.traversalTime) : 0.0, 0);
    stats->AddReal("collection_time", static_cast<double>(GC_GetThreadFreeTime()), 0);
    stats->AddReal("gc_frame", g_GC.gcFrame, 0);
    stats->AddReal("generation_collected", g_GC.lastCollectedGeneration, 0);
    stats->AddReal("num_generations", kGCGenerations, 0);

    // Popped also when a refused request raises out of the writes below.
    const GCOwnerScope owner(stats);
    RefDynamicArrayOfRValue* counts = RefArray_New();
    RValue countsValue{};
    countsValue.arr = counts;
    countsValue.kind = RVK_ARRAY;
    // The last count first: its write sizes the array, and a refused one leaves the array empty.
    bool written = true;
    // The loop stops at the first refused write, so a failure is not followed by attempts at the
    // smaller indices.
    for (int g = kGCGenerations - 1; written && g >= 0; --g) {
        RValue count{};
        RValue_SetReal(&count, GC_CountGeneration(g));
        // hazards: no-script: the array is new: neither it nor its items hold an accessor.
        written = RValue_ArraySetValue(&countsValue, &count, stats, g);
    }
    stats->AddRValue("num_objects_in_generation", &countsValue, 0);
    // Ends this function's own hold on the array, after the struct has been given it.
    RValue_Free(&countsValue);

    // The struct reaches the result only when complete; until then the owner scope above covers
    // it.
    result->obj = stats;
    result->flags = 0;
    result->kind = RVK_OBJECT;
}

} // namespace

void GC_InitFunctions() {
    Function_Add("gc_collect", F_GCCollect, 0);
    Function_Add("gc_enable", F_GCEnable, 1);
    Function_Add("gc_is_enabled", F_GCIsEnabled, 0);
    Function_Add("gc_target_frame_time", F_GCTargetFrameTime, 1);
    Function_Add("gc_get_target_frame_time", F_GCGetTargetFrameTime, 0);
    Function_Add("gc_get_stats", F_GCGetStats, 0);
}
