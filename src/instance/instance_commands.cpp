/*
 * Creates, changes and destroys instances by running their events in a fixed order around the
 * change of state. The flags carry the progress: destruction is marked as started before its
 * events and as dead after them, and the event code, which may call back into these commands, is
 * held off by those marks. Room_DeathCount goes up with every death made here.
 */
#include "instance/instance_commands.h"

#include "instance/event_dispatch.h"
#include "instance/instance.h"
#include "instance/object.h"
#include "instance/room_instances.h"
#include "instance/target_iterator.h"
#include "runtime/code_error.h"

namespace {

CInstance* AsInstance(QXObjectBase* object) {
    return object && object->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(object) : nullptr;
}

// The instance is both self and other. Its object index is read at the call, so the same call
// before and after a change of object runs different events.
void Perform(CInstance* instance, int32_t type) {
    PerformEvent(instance, instance, instance->object_index, type, 0);
}

void DestroyWithoutEvent(CInstance* instance) {
    Perform(instance, EVENT_CLEANUP);
    instance->flags |= INSTANCE_DEAD;
    ++Room_DeathCount;
}

} // namespace

CInstance* Command_CreateInstance(int32_t objectIndex, float x, float y, int32_t depth) {
    if (!Room_Current) return nullptr;
    if (!Object_Exists(objectIndex)) {
        Code_RaiseError("Creating instance for non-existing object: %d", objectIndex);
        return nullptr;
    }
    CInstance* instance = Room_Current->AddInstanceAtDepth(x, y, depth, objectIndex);
    // Both events run before the created flag is set below, so their code can still find it clear.
    Perform(instance, EVENT_PRECREATE);
    Perform(instance, EVENT_CREATE);
    instance->flags |= INSTANCE_CREATED;
    return instance;
}

void Command_ChangeInstance(QXObjectBase* target, int32_t objectIndex, bool performEvents) {
    // The object is checked before the target, so a struct with a missing object raises this error
    // and not "not an instance".
    if (!Object_Exists(objectIndex)) {
        Code_RaiseError("Asking to change into non-existing object: %d", objectIndex);
        return;
    }
    CInstance* instance = AsInstance(target);
    if (instance && instance->object_index == objectIndex) return;
    if (!instance) {
        Code_RaiseError("not an instance");
        return;
    }
    if (!performEvents) {
        instance->ChangeObject(objectIndex);
        return;
    }
    // The flag is set when the change is asked for from within the instance's own Destroy or Clean
    // Up event; running them again here would repeat them.
    if (!(instance->flags & INSTANCE_DESTROY_STARTED)) {
        Perform(instance, EVENT_DESTROY);
        Perform(instance, EVENT_CLEANUP);
    }
    instance->ChangeObject(objectIndex);
    Perform(instance, EVENT_PRECREATE);
    Perform(instance, EVENT_CREATE);
}

void Instance_Destroy(QXObjectBase* target) {
    CInstance* instance = AsInstance(target);
    if (!instance) {
        Code_RaiseError("not an instance");
        return;
    }
    if (instance->flags & INSTANCE_DESTROY_STARTED) return;
    // Set before the events: a Destroy event that destroys its own instance then returns at the
    // test above instead of recursing.
    instance->flags |= INSTANCE_DESTROY_STARTED;
    Perform(instance, EVENT_DESTROY);
    Perform(instance, EVENT_CLEANUP);
    instance->flags |= INSTANCE_DEAD;
    ++Room_DeathCount;
}

void Instance_DestroyTarget(QXObjectBase* self, QXObjectBase* other, int32_t target, bool destroyEvent) {
    TargetIterator iterator;
    iterator.Init(target, self, other, false);
    for (QXObjectBase* entry; (entry = iterator.Get()) != nullptr; iterator.Advance()) {
        CInstance* instance = AsInstance(entry);
        // Tested at every step, because the event of an earlier entry may have killed or
        // deactivated this one. Structs are skipped here, so they raise no error.
        if (!instance || (instance->flags & (INSTANCE_DEAD | INSTANCE_DEACTIVATED))) continue;
        if (destroyEvent)
            Instance_Destroy(instance);
        else
            DestroyWithoutEvent(instance);
    }
}
