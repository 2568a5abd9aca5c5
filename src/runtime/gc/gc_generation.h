// One generation of the collector: its remembered set, engine-held roots, the slot range its objects
// occupy and the counts that drive the choice of the next generation to collect.
#pragma once

#include <climits>
#include <cstdint>

#include "base/containers/incremental_ptr_set.h"

class QXObjectBase;

struct GCGeneration {
    // Objects of this generation referenced from older ones, and older objects that reference
    // objects younger than this generation (filled by the write barrier).
    CIncrementalPtrSet* remembered = nullptr;
    QXObjectBase** roots = nullptr;
    uint32_t rootCount = 0;
    uint32_t rootCapacity = 0;
    int32_t lowestSlot = INT32_MAX;
    int32_t highestSlot = -1;
    int32_t lastPassIndex = -1; // gc frame of the last completed collection of this generation
    uint32_t baselineMarked = 0;
    uint32_t baselineCollected = 0;
    uint32_t lastMarked = 0;    // "objects_touched"
    uint32_t lastCollected = 0; // "objects_collected"
    float collectedRatio = 4096.0f;
    uint32_t previousMaxAge = 0;
    uint32_t maxAge = 0;
    uint32_t referenceGeneration = 0;
    int64_t traversalTime = 0; // "traversal_time", microseconds

    void IncludeSlot(int32_t slot) {
        if (slot < lowestSlot) lowestSlot = slot;
        if (slot > highestSlot) highestSlot = slot;
    }
    void ResetRange() {
        lowestSlot = INT32_MAX;
        highestSlot = -1;
    }
    void AddRoot(QXObjectBase* object);
};
