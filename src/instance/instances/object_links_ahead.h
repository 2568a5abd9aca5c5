// Links of instances to their objects' instance lists, made ahead: the nodes of every list an instance
// joins (its object's own list, and the all-instance lists of the object and of each ancestor, as
// Object_AddInstance appends them) are made first and put in place later by a call that asks for no
// memory. A saved game's load links the current room's instances this way once the old ones have gone,
// and the end of a phase the instances whose object changed.
// Main thread only.
#pragma once

#include "base/containers/linked_list.h"

#include <cstdint>
#include <memory>

class CInstance;
class CObject;

class ObjectLinksAhead {
  public:
    // Room for the objects the object table holds now; throws when memory is refused.
    ObjectLinksAhead();

    // Makes the instance's nodes; throws when memory is refused, after which the record is only to be
    // dropped. An object outside the table's count adds nothing.
    void Add(CObject* object, CInstance* instance);
    // Appends every node made, in the order made, to the lists of the table's objects; asks for no
    // memory. Nodes not applied are freed with this record.
    void Apply();

  private:
    struct Lists {
        SLinkedList<CInstance*> own;
        SLinkedList<CInstance*> all;
    };
    int32_t m_count = 0;
    std::unique_ptr<Lists[]> m_lists; // by object index
};
