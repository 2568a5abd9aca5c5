// What the instances and objects integrity checks take from the pending lists: the instances whose
// activation or object change waits for the current phase's end, gathered once a check.
#pragma once

#include "instance/instances/instance.h"
#include "instance/instances/pending_lists.h"

#include <unordered_set>

struct PendingCensus {
    std::unordered_set<const CInstance*> activation;
    std::unordered_set<const CInstance*> change;

    PendingCensus() {
        for (int32_t i = 0; i < ActivationChangeList.count; ++i)
            activation.insert(ActivationChangeList[i]);
        for (int32_t i = 0; i < ChangedInstanceList.count; ++i)
            change.insert(ChangedInstanceList[i]);
    }

    // The object whose lists hold the instance: until its listed change is applied, the one it was
    // changed from.
    const CObject* Listed(const CInstance* instance) const {
        return change.contains(instance) ? instance->ListedObject() : instance->object;
    }
};
