/*
 * Walks the object table by index and compares each link from both ends: parent against children,
 * then the two instance lists against the instances they hold. One PendingCensus is taken at the
 * start and used for every list, so changes still waiting for the phase to end are judged alike
 * throughout. A broken rule goes into the report and the check moves on. It leaves a chain, list
 * or object early only where going on might not end or would judge by a wrong index.
 */
#include "instance/instances/object_integrity.h"

#include "base/integrity/integrity_check.h"
#include "instance/instances/instance.h"
#include "instance/instances/object.h"
#include "instance/instances/pending_census.h"

#include <unordered_set>

namespace {

// Not active by its flags: deactivated (unless deactivated in this phase, still on the active list until
// the phase ends), on a deactivated list or out of the engine's lists.
bool Inactive(const PendingCensus& pending, const CInstance* instance) {
    if (instance->IsUnlinked() || (instance->flags & INSTANCE_IN_DEACTIVATED_LIST)) return true;
    return (instance->flags & INSTANCE_DEACTIVATED) && !pending.activation.contains(instance);
}

// Whether ancestor is object or on its parent chain.
bool OnChain(const CObject* object, const CObject* ancestor) {
    // The step limit ends the walk on a looped chain, which CheckParent reports. A null object is
    // on no chain.
    for (int32_t steps = 0; object && steps <= Object_Count(); object = object->parent, ++steps)
        if (object == ancestor) return true;
    return false;
}

void CheckParent(IntegrityReport& report, CObject* object) {
    const int32_t index = object->index;
    if (object->parent != nullptr) {
        if (object->parent != Object_Get(object->parentIndex))
            report.Broken(index, "the object's parent link is not the object of its parent index %d",
                          object->parentIndex);
        const auto* entry = object->parent->children.Find(index);
        if (entry == nullptr || entry->value != object)
            report.Broken(index, "the object's parent does not list it among its children");
    }
    object->children.ForEach([&](const CHashInt<CObject*>::Element& element) {
        if (element.value == nullptr || element.value->index != element.key || element.value->parent != object)
            report.Broken(index, "the object lists a child under %d that does not name it as parent", element.key);
    });
    int32_t steps = 0;
    for (const CObject* ancestor = object->parent; ancestor; ancestor = ancestor->parent) {
        // A sound chain has fewer ancestors than there are objects: with 3 objects at most 2, so a
        // fourth step can only come from a loop.
        if (++steps > Object_Count()) {
            report.Broken(index, "the object's parent links run in a cycle");
            break;
        }
    }
}

// One instance list: its links, its count, and each instance once, accepted by belongs.
template <typename Belongs>
void CheckList(IntegrityReport& report, const CObject* object, const SLinkedList<CInstance*>& list,
               const char* name, const PendingCensus& pending, std::unordered_set<const CInstance*>& seen,
               Belongs&& belongs) {
    seen.clear();
    const SLinkedList<CInstance*>::Node* previous = nullptr;
    int32_t length = 0;
    for (const auto* node = list.head; node; previous = node, node = node->next) {
        // One node past the count is let through for the count check below to report: with a count
        // of 3, a chain of 4 ends normally and a fifth node stops the walk.
        if (++length > list.count + 1) {
            report.Broken(object->index, "the object's %s list runs past its count: its links run in a cycle", name);
            return;
        }
        if (node->previous != previous)
            report.Broken(object->index, "a node of the object's %s list does not link back to the one before it",
                          name);
        const CInstance* instance = node->value;
        if (instance == nullptr) {
            report.Broken(object->index, "the object's %s list holds an empty node", name);
            // The loop's step still makes this node the previous one, so an empty node counts
            // towards the length and the next back link is compared correctly.
            continue;
        }
        if (!seen.insert(instance).second)
            report.Broken(object->index, "the object's %s list holds instance %d twice", name, instance->id);
        if (!belongs(instance))
            report.Broken(object->index, "the object's %s list holds instance %d of object %d", name, instance->id,
                          instance->object_index);
        if (Inactive(pending, instance))
            report.Broken(object->index, "the object's %s list holds instance %d, which is not active", name,
                          instance->id);
    }
    // previous is now the last node, or null for an empty list, whose tail must then be null too.
    if (list.tail != previous) report.Broken(object->index, "the object's %s list ends at a node other than its tail", name);
    if (list.count != length)
        report.Broken(object->index, "the object's %s list counts %d instances but its chain holds %d", name,
                      list.count, length);
}

} // namespace

void Object_CheckIntegrity(IntegrityReport& report) {
    const PendingCensus pending;
    std::unordered_set<const CInstance*> seen;
    for (int32_t index = 0; index < Object_Count(); ++index) {
        CObject* object = Object_Get(index);
        if (object == nullptr) continue;
        // The checks below look the object up by its own index, so with a wrong one they would add
        // errors that merely follow from this one.
        if (object->index != index) {
            report.Broken(index, "the table files the object of index %d under %d", object->index, index);
            continue;
        }
        CheckParent(report, object);
        CheckList(report, object, object->ownInstances, "own instance", pending, seen,
                  [&](const CInstance* instance) { return pending.Listed(instance) == object; });
        // An instance of a grandchild passes because its chain is walked upwards until it meets
        // this object; the own list above takes an exact match only.
        CheckList(report, object, object->allInstances, "all-instance", pending, seen,
                  [&](const CInstance* instance) { return OnChain(pending.Listed(instance), object); });
    }
}
