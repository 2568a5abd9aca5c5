// The collector's records, shared by the collector's own files (marking, sweeping, the thread, the
// built-ins). Main thread only, except the hand-over counters of gc_thread.
#pragma once

#include "base/containers/hash.h"
#include "runtime/values/gc.h"
#include "runtime/values/gc_generation.h"
#include "runtime/values/gc_slot_table.h"

#include <cstdint>

class GCObjectContainer;

struct GCWorkItem {
    QXObjectBase* object;
    bool forced;
};

struct GCState {
    bool frameWorkEnabled = true;
    bool threadSetting = true;
    bool threadInUse = true;
    bool collectionRequested = false;
    bool completedThisFrame = false;
    bool disposalEnabled = true;
    bool loadingGameData = false;

    uint32_t collectorFrame = 1; // objects are stamped with it when marked and created
    int highestToMark = 5;       // the generation being collected during a pass
    bool forcedMark = false;     // the forced byte of the work item being marked

    int64_t budget = 100; // microseconds of marking per frame
    int64_t previousLiveCount = -1;
    float workEstimate = 0.0f;

    GCSlotTable slots;
    uint32_t* markBits = nullptr;
    int32_t markBitCount = 0; // bits covered by markBits (a multiple of 32)

    GCWorkItem* work = nullptr;
    int32_t workCount = 0;
    int32_t workCapacity = 0;
    int32_t workPosition = 0;

    QXObjectBase** owners = nullptr;
    int32_t ownerCount = 0;
    int32_t ownerCapacity = 0;

    GCGeneration generations[kGCGenerations];

    bool passInProgress = false;
    int passGeneration = 0;
    int32_t rangeLo = 0; // slot range being collected, hi exclusive
    int32_t rangeHi = 0;
    int nextTarget = 0;
    int lastCollectedGeneration = 0;
    uint32_t gcFrame = 0; // numbers the passes
    uint32_t touched = 0;
    uint32_t passMaxAge = 0; // largest age among the generation's remembered objects at the start
    bool headless = false;

    QXObjectBase* globalObject = nullptr;
    GCObjectContainer* rootContainer = nullptr;
};

extern GCState g_GC;

// Rehashes a pointer set into a new block of the given power-of-two capacity.
void GC_RehashSet(CPtrSet*& set, int32_t capacity);
int32_t GC_NextPowerOfTwo(int32_t n);

inline bool GC_InCollectedRange(int32_t slot) {
    return slot >= g_GC.rangeLo && slot < g_GC.rangeHi;
}

// Sets the object's bit in the mark bitmap (bits beyond the bitmap are ignored).
inline void GC_SetMarkBit(uint32_t* bitmap, uint32_t bitCount, int32_t slot) {
    if (slot >= 0 && static_cast<uint32_t>(slot) < bitCount) bitmap[slot >> 5] |= 1u << (slot & 31);
}
