/*
 * Runs one event over the own instances of each object listed for it, using a global stamp to
 * leave out instances created after the pass began.
 */
#include "instance/event_phases.h"

#include "instance/event_dispatch.h"
#include "instance/instance.h"
#include "instance/object.h"
#include "instance/object_lists.h"

void Event_DispatchPass(int32_t type, int32_t subtype) {
    // The pass keeps the value from before the raise: at 7 the counter becomes 8, and an instance
    // stamped 8 is skipped.
    const int64_t stamp = g_DispatchStamp++;
    const ObjectEventList& list = ObjectLists_Get(type, subtype);
    for (int32_t i = 0; i < list.count; ++i) {
        CObject* object = Object_Get(list.items[i]);
        if (!object) continue;
        for (auto* node = object->ownInstances.head; node;) {
            // The event may unlink this node; the next one is taken first.
            auto* next = node->next;
            CInstance* instance = node->value;
            if (!(instance->flags & INSTANCE_NOT_LIVE) && instance->createStamp <= stamp)
                Event_Perform(instance, instance, type, subtype);
            node = next;
        }
    }
}

void Event_DispatchStep(int32_t subtype) {
    Event_DispatchPass(EVENT_STEP, subtype);
}
