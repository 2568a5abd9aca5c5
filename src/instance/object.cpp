/*
 * Maps object indices to CObject records in one hash table, whose records Object_Free deletes, and
 * keeps the instance lists along the parent chain. Object_AddInstance and Object_RemoveInstance
 * each walk the parents as they are at that moment, so an object's ancestors must stay the same
 * between the two calls for an instance, or a former ancestor would keep it in its list.
 */
#include "instance/object.h"

#include "runtime/hash.h"
#include "runtime/memory_manager.h"
#include "script/compiled_code.h"

#include <cstdio>

namespace {

CHashInt<CObject*> g_ObjectTable;
int32_t g_ObjectCount = 0;

} // namespace

CObject::~CObject() {
    MemoryManager_Free(name);
}

void CObject::SetName(const char* text) {
    // The old name is freed before the copy is made, so text must not point into it.
    MemoryManager_Free(name);
    name = text != nullptr && text[0] != '\0' ? VM_StrDup(text) : nullptr;
}

void Object_Init() {
    // Deletes the objects of an earlier round first, so that calling this again does not leak
    // them.
    Object_Free();
    g_ObjectTable.Init(512);
}

void Object_Free() {
    g_ObjectTable.ForEach([](CHashInt<CObject*>::Element& entry) { delete entry.value; });
    g_ObjectTable.FreeElements();
    g_ObjectCount = 0;
}

CObject* Object_Get(int32_t index) {
    const CHashInt<CObject*>::Element* entry = g_ObjectTable.Find(index);
    return entry != nullptr ? entry->value : nullptr;
}

bool Object_Exists(int32_t index) {
    return Object_Get(index) != nullptr;
}

const char* Object_GetName(int32_t index) {
    const CObject* object = Object_Get(index);
    if (object == nullptr) return "<undefined>";
    return object->name != nullptr ? object->name : "";
}

int32_t Object_AddInternal() {
    // The count doubles as the next index, so it goes up only once the insert has succeeded.
    const int32_t index = g_ObjectCount;
    CObject* object = new CObject;
    char name[48];
    std::snprintf(name, sizeof name, "__QXInternalObject__%d", index);
    object->SetName(name);
    object->index = index;
    if (!g_ObjectTable.Insert(index, object)) {
        delete object;
        return -1;
    }
    ++g_ObjectCount;
    return index;
}

bool Object_IsChildOf(const CObject* object, int32_t index) {
    for (const CObject* ancestor = object->parent; ancestor != nullptr; ancestor = ancestor->parent)
        if (ancestor->index == index) return true;
    return false;
}

void Object_AddInstance(CObject* object, CInstance* instance) {
    object->ownInstances.Append(instance);
    for (CObject* ancestor = object; ancestor != nullptr; ancestor = ancestor->parent)
        ancestor->allInstances.Append(instance);
}

void Object_RemoveInstance(CObject* object, CInstance* instance) {
    object->ownInstances.Remove(instance);
    for (CObject* ancestor = object; ancestor != nullptr; ancestor = ancestor->parent)
        ancestor->allInstances.Remove(instance);
}
