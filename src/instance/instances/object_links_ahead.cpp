/*
 * Add collects list nodes in private lists indexed by object, and Apply later moves each pair onto
 * the lists of the object at the same index, so memory can only run out before anything visible
 * changes.
 */
#include "instance/instances/object_links_ahead.h"

#include "instance/instances/object.h"

ObjectLinksAhead::ObjectLinksAhead() : m_count(Object_Count()), m_lists(std::make_unique<Lists[]>(m_count)) {}

void ObjectLinksAhead::Add(CObject* object, CInstance* instance) {
    if (!object || object->index < 0 || object->index >= m_count) return;
    m_lists[object->index].own.Append(instance);
    // As Object_AddInstance walks the ancestors: at most as many steps as there are objects.
    int32_t steps = 0;
    // An ancestor outside the count gets no node, but the walk still goes on to its parents.
    for (CObject* member = object; member && steps <= m_count; member = member->parent, ++steps)
        if (member->index >= 0 && member->index < m_count) m_lists[member->index].all.Append(instance);
}

void ObjectLinksAhead::Apply() {
    for (int32_t i = 0; i < m_count; ++i) {
        CObject* object = Object_Get(i);
        if (!object) continue;
        object->ownInstances.TakeAll(m_lists[i].own);
        object->allInstances.TakeAll(m_lists[i].all);
    }
}
