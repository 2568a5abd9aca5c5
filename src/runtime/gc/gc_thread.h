// The "GC Thread" and its release chain.
//
// A sweep hands the swept objects (already unlinked from every table) to the thread. The thread frees
// them with the release chain: it never releases a string or an array (their counts belong to the
// main thread) and never touches the main value pool or recycle lists. Those releases, the slots and
// the recycled objects wait on the chain until the main thread drains it.
//
// Hand-over: the main thread fills the list, then raises the requests counter (release); the thread
// frees the list and raises the done counter (release). The main thread touches the list or the chain
// again only after it has seen done == requests (acquire).
#pragma once

#include "runtime/values/qx_object.h"
#include "runtime/values/rvalue.h"

#include <cstdint>

struct GCDeferredValue {
    RValue value;     // a string or array value whose release waits for the main thread
    RValue* poolSlot; // the slot-map slot it came from, returned to the value pool after the release
};

struct GCReleaseChain {
    RValue* slotHead = nullptr; // slots for the value pool, linked through their first eight bytes
    RValue* slotTail = nullptr;
    int64_t slotCount = 0;
    GCDeferredValue* deferred = nullptr;
    int32_t deferredCount = 0;
    int32_t deferredCapacity = 0;
    QXObjectBase** arraysToDelete = nullptr; // deleted by the thread at its next hand-over
    int32_t arraysToDeleteCount = 0;
    int32_t arraysToDeleteCapacity = 0;
    QXObjectBase* recycleHead[OBJECT_KIND_COUNT] = {};
    QXObjectBase* recycleTail[OBJECT_KIND_COUNT] = {};

    // Hands a slot value to the chain: strings and arrays are deferred, anything else is released
    // at once; a pool slot is kept for the value pool.
    void HandOver(RValue* value, bool poolSlot);
    void AddArrayToDelete(QXObjectBase* array);
    void AddRecycled(QXObjectBase* object);
};

// Starts the "GC Thread" once (normal priority).
void GC_StartThread();
// Asks the thread to finish and joins it (shut-down), then drains the chain and deletes the arrays the
// thread left on it.
void GC_StopThread();
// Makes a sweep's list of swept objects the hand-over list (empty since the last drain) at once, by
// swapping buffers: the caller gets the previous buffer back, empty, for its next list.
void GC_HandOverSwap(QXObjectBase**& objects, int32_t& count, int32_t& capacity);
// Ends a sweep's hand-over. To the thread: publishes the list when it holds objects (an empty list
// zeroes the last freeing time). Otherwise (or without a thread) frees the list at once on the main
// thread and drains the chain.
void GC_HandOverPublish(bool toThread);
// Whether the thread has finished every published list.
bool GC_ThreadIdle();
// Holds the thread off while another thread stands in for the main thread (the debugger's, while a
// dialog blocks the main thread, runs script code): holding waits until the thread has finished what it
// was given, and until the hold ends every hand-over is freed at once by the thread that sweeps, as
// without a thread. Called by the main thread before the stand-in starts and after it has ended.
void GC_HoldThread(bool held);
// Spins until the thread has finished every published list.
void GC_WaitForThread();
// Passes the game clock's frame rate to the thread, which paces itself by it (main thread, once a
// frame).
void GC_NoteFrameRate();
// The thread's last freeing time, microseconds ("collection_time").
int64_t GC_GetThreadFreeTime();

// The thread's freeing of one object.
void GC_FreeAndRecycle(QXObjectBase* object, bool keepSlotMap, GCReleaseChain* chain);
// Drains the release chain on the main thread (after waiting for the thread to finish its list):
// deferred strings and arrays are released, the slots go back to the value pool and the recycled
// objects to the main recycle lists.
void GC_FlushReleases();

// The dispose queue: objects whose "dispose" runs at the next drain point.
void GC_QueueDispose(QXObjectBase* object);
void GC_RunDisposes();
// Reads the object's "dispose" property and calls it with the object as self when it is callable.
void GC_CallDisposeProperty(QXObjectBase* object);

// Full collection: a finished pass of generation 4, the thread waited for, disposes run, the chain
// drained. Does nothing when the collector is off or the game runs headless.
void GC_FullCollect();
// Empties every generation record (waiting for the thread and draining first) and frees the young
// sweep's lists. Objects that remain keep their remembered-set entries (the global object its root
// entry) and the slot ranges are made again from them, so that they stay collectable.
void GC_ResetGenerations();
// Shut-down: waits, drains and forgets the global object, the root container and the shared prototypes.
void GC_FlushAndFree();
// Set when the game runs headless (no full collections).
void GC_SetHeadless(bool headless);
