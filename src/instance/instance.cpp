/*
 * Ties an instance to its object and its id. Construction links the object and registers with the
 * collector but does not enter the id map: Find does not see the instance until
 * InstanceIdMap_Insert is called.
 */
#include "instance/instance.h"

#include "instance/object.h"
#include "runtime/gc.h"
#include "runtime/hash.h"

PtrList ChangedInstanceList;
PtrList ActivationChangeList;

namespace {

CHashInt<CInstance*> g_InstanceIdMap;

} // namespace

CInstance::CInstance(float x, float y, int32_t id, int32_t objectIndex, bool link) : id(id), x(x), y(y) {
    SetObjectIndex(objectIndex, link);
    GC_RegisterObject(this);
    objectKind = OBJECT_KIND_INSTANCE;
}

CInstance* CInstance::Find(int32_t id) {
    if (id < 0) return nullptr;
    const CHashInt<CInstance*>::Element* entry = g_InstanceIdMap.Find(id);
    return entry != nullptr ? entry->value : nullptr;
}

void CInstance::SetObjectIndex(int32_t index, bool link) {
    // -1 is stored as 0, but the lookup still uses -1, so the instance ends without an object.
    objectIndex = index == -1 ? 0 : index;
    // The old object is left first, while the pointer still names it, and this happens whatever
    // link says.
    if (object != nullptr) {
        Object_RemoveInstance(object, this);
        object = nullptr;
    }
    object = Object_Get(index);
    if (object == nullptr) return;
    if (link) Object_AddInstance(object, this);
    if (object->flags & COBJECT_MANAGED)
        flags |= INSTANCE_MANAGED;
    else
        flags &= ~INSTANCE_MANAGED;
}

void InstanceIdMap_Insert(CInstance* instance) {
    // The map gets its storage on the first insertion, so no start-up call is needed.
    if (g_InstanceIdMap.Capacity() == 0) g_InstanceIdMap.Init(512);
    g_InstanceIdMap.Insert(instance->id, instance);
}

void InstanceIdMap_Remove(int32_t id) {
    g_InstanceIdMap.Remove(id);
}
