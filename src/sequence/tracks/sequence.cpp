/*
 * Sets up an empty sequence and keeps what it refers to alive. The constructor readies the event
 * map, the script members and the two event stores, passing each store to the write barrier once
 * it is assigned. Mark queues those stores and the top-level tracks, but only after the base class
 * has accepted the object.
 */
#include "sequence/tracks/sequence.h"

#include "base/memory/memory_manager.h"
#include "runtime/semantics/script_property.h"
#include "runtime/gc/gc.h"
#include "sequence/tracks/keyframe_store.h"

#include <new>

// PrepareSequence indexes this table with the event numbers 0 to 7 from the data file, so the
// order must not change.
const char* const kSequenceEventNames[8] = {
    "event_create",     "event_destroy",  "event_clean_up",     "event_step",
    "event_step_begin", "event_step_end", "event_async_system", "event_broadcast_message",
};

CSequence::CSequence() {
    objectKind = OBJECT_KIND_SEQUENCE;
    // A map without its block would drop every event handler given to it: refused as the record would be.
    if (!eventMap.Init(128)) throw std::bad_alloc();
    Sequence_InitProperties(this);
    for (const char* event : kSequenceEventNames)
        AddReal(event, -1, PROPERTY_ALL);
    messageEventStore = new CKeyFrameStore(KEY_MESSAGE_EVENT);
    GC_WriteBarrier(this, messageEventStore);
    momentStore = new CKeyFrameStore(KEY_MOMENT);
    GC_WriteBarrier(this, momentStore);
}

CSequence::~CSequence() {
    MemoryManager_Free(name);
}

bool CSequence::Mark(uint32_t* bitmap, uint32_t bitCount) {
    if (!QXObjectBase::Mark(bitmap, bitCount)) return false;
    if (messageEventStore != nullptr) GC_QueueForMark(messageEventStore, false);
    if (momentStore != nullptr) GC_QueueForMark(momentStore, false);
    for (CSequenceBaseTrack* track = tracks.first; track != nullptr; track = track->next)
        GC_QueueForMark(track, false);
    return true;
}
