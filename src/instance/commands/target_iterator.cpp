/*
 * Walks the instances that a target number selects: Init picks the starting stage, Get returns the
 * current entry or null at the end, and Advance steps past it. An object target goes through its
 * own list, then the changed and activation lists and, on request, the room's deactivated list.
 * Get also switches between the later stages while skipping entries that don't match, so each
 * Advance should follow a Get. Liveness is left to the caller, as Instance_FirstTarget shows.
 */
#include "instance/commands/target_iterator.h"

#include "instance/instances/instance.h"
#include "instance/instances/object.h"
#include "instance/instances/pending_lists.h"
#include "instance/instances/room_instances.h"
#include "runtime/gc/gc.h"

void TargetIterator::Init(int32_t target, QXObjectBase* self, QXObjectBase* other, bool includeDeactivated) {
    *this = TargetIterator{};
    m_target = target;
    m_includeDeactivated = includeDeactivated;
    if (target == -1) {
        m_single = self;
    } else if (target == -2) {
        m_single = other;
    } else if (target == -5) {
        m_single = GC_GetGlobalObject();
    } else if (target == -3) {
        if (Room_Current != nullptr) {
            m_roomCursor = Room_Current->active.head;
            // This stage walks the active list alone; m_includeDeactivated has no effect on it.
            m_stage = STAGE_ALL;
        }
    } else if (target >= 0 && target < 100000) {
        m_stage = STAGE_OBJECT_LIST;
        m_object = Object_Get(target);
        if (m_object != nullptr) {
            m_node = m_object->allInstances.head;
            // An empty list must not end the walk, because matching instances may still wait in
            // the changed list.
            if (m_node == nullptr) m_stage = STAGE_CHANGED;
        }
    } else if (target >= 100000) {
        m_single = CInstance::Find(target);
    }
}

// The later lists mix instances of different objects, so each entry is checked; descendants of the
// target match too.
bool TargetIterator::Matches(const CInstance* instance) const {
    const CObject* object = instance->object;
    return object != nullptr && (object->index == m_target || Object_IsChildOf(object, m_target));
}

QXObjectBase* TargetIterator::Get() {
    switch (m_stage) {
    case STAGE_SINGLE:
        return m_single;
    case STAGE_ALL:
        return m_roomCursor;
    case STAGE_OBJECT_LIST:
        // A target index without an object stays here and yields nothing.
        return m_node != nullptr ? m_node->value : nullptr;
    case STAGE_CHANGED:
        for (; m_index < ChangedInstanceList.count; ++m_index) {
            CInstance* instance = static_cast<CInstance*>(ChangedInstanceList.items[m_index]);
            if (Matches(instance)) return instance;
        }
        // Both pending lists share m_index, so it restarts before the next one is scanned.
        m_index = 0;
        m_stage = STAGE_ACTIVATED;
        [[fallthrough]];
    case STAGE_ACTIVATED:
        for (; m_index < ActivationChangeList.count; ++m_index) {
            CInstance* instance = static_cast<CInstance*>(ActivationChangeList.items[m_index]);
            if ((instance->flags & INSTANCE_IN_DEACTIVATED_LIST) && Matches(instance)) return instance;
        }
        m_index = 0;
        m_stage = STAGE_DEACTIVATED;
        if (!m_includeDeactivated || Room_Current == nullptr) return nullptr;
        m_deactivatedCursor = Room_Current->deactivated.head;
        [[fallthrough]];
    case STAGE_DEACTIVATED:
        for (; m_deactivatedCursor != nullptr; m_deactivatedCursor = m_deactivatedCursor->roomNext)
            if (Matches(m_deactivatedCursor)) return m_deactivatedCursor;
        return nullptr;
    default:
        return nullptr;
    }
}

void TargetIterator::Advance() {
    switch (m_stage) {
    case STAGE_SINGLE:
        m_single = nullptr;
        break;
    case STAGE_ALL:
        // The link is read only now, after the caller has used the instance, so that instance must
        // still be valid here.
        if (m_roomCursor != nullptr) m_roomCursor = m_roomCursor->roomNext;
        break;
    case STAGE_OBJECT_LIST:
        if (m_node != nullptr) m_node = m_node->next;
        // Switches as soon as the list runs out: with two nodes, the second Advance selects the
        // changed list, so the next Get searches it instead of returning null.
        if (m_node == nullptr || m_node->value == nullptr) {
            m_stage = STAGE_CHANGED;
            m_index = 0;
        }
        break;
    case STAGE_CHANGED:
        // The list may have shrunk since Get; an index already past its end moves to the next
        // stage.
        if (m_index < ChangedInstanceList.count) {
            ++m_index;
        } else {
            m_stage = STAGE_ACTIVATED;
            m_index = 0;
        }
        break;
    case STAGE_ACTIVATED:
        if (m_index < ActivationChangeList.count) {
            ++m_index;
        } else {
            m_stage = STAGE_DEACTIVATED;
            m_index = 0;
        }
        break;
    case STAGE_DEACTIVATED:
        if (m_deactivatedCursor != nullptr) m_deactivatedCursor = m_deactivatedCursor->roomNext;
        break;
    }
}

QXObjectBase* Instance_FirstTarget(QXObjectBase* self, QXObjectBase* other, int32_t target) {
    TargetIterator iterator;
    iterator.Init(target, self, other, false);
    for (QXObjectBase* found = iterator.Get(); found != nullptr; iterator.Advance(), found = iterator.Get()) {
        // A struct or the global object has no liveness test and is returned as found; instances
        // that aren't live are skipped.
        if (found->objectKind != OBJECT_KIND_INSTANCE || static_cast<CInstance*>(found)->IsLive())
            return found;
    }
    return nullptr;
}
