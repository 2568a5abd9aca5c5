#include "instance/instances/object_parent.h"

#include "instance/instances/object.h"
#include "instance/instances/object_lists.h"
#include "runtime/values/code_error.h"

#include <memory>

namespace {

constexpr const char* kRefused = "Out of memory: object parent not changed";

// Two event tables exchanged for the record's life.
class SwappedTables {
  public:
    SwappedTables(CObjectEventTable& a, CObjectEventTable& b) : m_a(a), m_b(b) { m_a.Swap(m_b); }
    ~SwappedTables() { m_a.Swap(m_b); }
    SwappedTables(const SwappedTables&) = delete;
    SwappedTables& operator=(const SwappedTables&) = delete;

  private:
    CObjectEventTable& m_a;
    CObjectEventTable& m_b;
};

// What moving an object under a new parent (or none) makes aside: the object's new event table, the new
// parent's children map with the object in it, room to queue the removals from the old ancestors'
// lists, the nodes that join the new ancestors' lists and the rebuilt object lists. Make changes
// nothing that is seen; Commit then allocates nothing.
class ParentChange {
  public:
    ParentChange(CObject* object, CObject* parent) : m_object(object), m_parent(parent) {}

    // False when a block was refused and answered with null; a refusal that raises throws.
    bool Make() {
        if (!m_object->MakeInheritedTable(m_parent ? m_parent->index : -1, &m_events)) return false;
        if (m_parent && !MakeChildren()) return false;
        int32_t oldAncestors = 0;
        for (CObject* ancestor = m_object->parent; ancestor; ancestor = ancestor->parent)
            ++oldAncestors;
        Object_ReserveAncestorRemovals(static_cast<size_t>(oldAncestors) *
                                       static_cast<size_t>(m_object->allInstances.count));
        for (CObject* ancestor = m_parent; ancestor; ancestor = ancestor->parent)
            ++m_joinCount;
        m_joins = std::make_unique<Join[]>(static_cast<size_t>(m_joinCount));
        int32_t at = 0;
        for (CObject* ancestor = m_parent; ancestor; ancestor = ancestor->parent, ++at) {
            m_joins[at].ancestor = ancestor;
            for (auto* node = m_object->allInstances.head; node; node = node->next)
                m_joins[at].nodes.Append(node->value);
        }
        // The lists are made from the tables as they will be: the new table stands in while they are.
        const SwappedTables standIn(m_object->events, m_events);
        return m_lists.Make();
    }

    void Commit() {
        // The instances of the object and its descendants leave the old ancestors' lists between phases,
        // not at once: the event that changes the parent may run inside a walk of such a list (a Destroy
        // event of instance_destroy on an ancestor).
        for (CObject* ancestor = m_object->parent; ancestor; ancestor = ancestor->parent)
            for (auto* node = m_object->allInstances.head; node; node = node->next)
                Object_QueueAncestorRemoval(ancestor, node->value);
        if (m_object->parent) m_object->parent->children.Remove(m_object->index);
        m_object->parent = m_parent;
        m_object->parentIndex = m_parent ? m_parent->index : -1;
        if (m_parent) m_parent->children.Swap(m_children);
        for (int32_t at = 0; at < m_joinCount; ++at)
            m_joins[at].ancestor->allInstances.TakeAll(m_joins[at].nodes);
        m_object->events.Swap(m_events);
        m_lists.Install();
    }

  private:
    struct Join {
        CObject* ancestor = nullptr;
        SLinkedList<CInstance*> nodes;
    };

    // The new parent's children and the object.
    bool MakeChildren() {
        if (!m_children.Init(m_parent->children.Capacity())) return false;
        bool whole = true;
        m_parent->children.ForEach([&](CHashInt<CObject*>::Element& element) {
            if (!m_children.Insert(element.key, element.value)) whole = false;
        });
        return whole && m_children.Insert(m_object->index, m_object);
    }

    CObject* m_object;
    CObject* m_parent;
    CObjectEventTable m_events;
    CHashInt<CObject*> m_children;
    std::unique_ptr<Join[]> m_joins;
    int32_t m_joinCount = 0;
    ObjectListsAside m_lists;
};

// After a refused parent where errors are muted: the events from the kept chain.
void InheritAgain(CObject* object) {
    CObjectEventTable events;
    if (!object->MakeInheritedTable(object->parentIndex, &events)) {
        Code_RaiseErrorText(kRefused);
        return;
    }
    object->events.Swap(events);
}

} // namespace

void Object_SetParent(int32_t objectIndex, int32_t parentIndex) {
    CObject* object = Object_Get(objectIndex);
    if (objectIndex == parentIndex || !object) return;
    CObject* parent = parentIndex < 0 ? nullptr : Object_Get(parentIndex);
    if (parentIndex >= 0 && (!parent || Object_IsChildOf(parent, objectIndex))) {
        Code_RaiseErrorText(!parent ? "Setting a non-existing parent."
                                    : "Creating a cycle in the parent relation.");
        InheritAgain(object);
        return;
    }
    ParentChange change(object, parent);
    if (!change.Make()) {
        Code_RaiseErrorText(kRefused);
        return;
    }
    change.Commit();
}
