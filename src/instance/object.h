// CObject: the class of instances, and the object table from object index to record.
//
// Every object keeps the lists of its instances that dispatch and target walks read: its own
// instances, and all instances of it and of its descendants. Main thread only.
#pragma once

#include "runtime/linked_list.h"

#include <cstdint>

class CInstance;

// Object flags read outside the object code.
constexpr uint32_t COBJECT_MANAGED = 0x80;

class CObject {
  public:
    CObject() = default;
    ~CObject();
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    // Replaces the name with a copy; an empty text leaves no name.
    void SetName(const char* text);

    char* name = nullptr;
    CObject* parent = nullptr;
    SLinkedList<CInstance*> ownInstances; // instances whose object is exactly this one
    SLinkedList<CInstance*> allInstances; // instances of this object and of all its descendants
    uint32_t flags = 0x12;
    int32_t parentIndex = -1;
    int32_t index = 0;
};

// Empties the table (object count 0).
void Object_Init();
// Deletes every object and the table.
void Object_Free();
// The object of an index, or null.
CObject* Object_Get(int32_t index);
bool Object_Exists(int32_t index);
// The object's name, or "<undefined>" when the index has no object.
const char* Object_GetName(int32_t index);
// Creates an object at index = object count, named "__QXInternalObject__" and the index; answers it.
int32_t Object_AddInternal();
// True when index names the parent, grandparent ... of the object (the object itself excluded).
bool Object_IsChildOf(const CObject* object, int32_t index);

// Appends the instance to the object's own list and to the all-instance list of the object and of
// every ancestor.
void Object_AddInstance(CObject* object, CInstance* instance);
// Removes the instance from the object's own list and from the all-instance list of the object and
// of every ancestor.
void Object_RemoveInstance(CObject* object, CInstance* instance);
