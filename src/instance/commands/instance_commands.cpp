#include "instance/instances/instance_commands.h"

#include "base/console/console_printf.h"
#include "base/memory/memory_manager_control.h"
#include "instance/instances/collision_tree.h"
#include "instance/instances/event_dispatch.h"
#include "instance/instances/instance.h"
#include "instance/instances/object.h"
#include "instance/instances/pending_lists.h"
#include "instance/saving/managed_mode.h"
#include "instance/instances/room_instances.h"
#include "instance/commands/target_iterator.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/values/code_error.h"
#include "runtime/values/held_value.h"
#include "runtime/gc/gc.h"
#include "runtime/values/ref_array.h"
#include "instance/instances/run_pending.h"
#include "runtime/values/script_ref.h"
#include "runtime/values/value_pool.h"
#include "runtime/values/variable_access.h"

#include <deque>

namespace {

CInstance* AsInstance(QXObjectBase* object) {
    return object && object->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(object) : nullptr;
}

void Perform(CInstance* instance, int32_t type) {
    PerformEvent(instance, instance, instance->object_index, type, 0);
}

// The end of a destruction: the instance is dead, counted once for the room's purge.
void MarkDead(CInstance* instance) {
    if (instance->flags & INSTANCE_DEAD) return;
    instance->flags |= INSTANCE_DEAD;
    ++Room_DeathCount;
}

// A destruction from its start: the instance is marked as being destroyed at once and is dead when the
// scope ends, also when one of its events raises (its code's error, or a nesting too deep to run it) and
// the error goes on: a live instance marked as being destroyed could never be destroyed again, and the
// room frees a dead one at the end of the step.
class DestructionScope {
  public:
    explicit DestructionScope(CInstance* instance) : m_instance(instance) {
        instance->flags |= INSTANCE_DESTROY_STARTED;
    }
    ~DestructionScope() { MarkDead(m_instance); }
    DestructionScope(const DestructionScope&) = delete;
    DestructionScope& operator=(const DestructionScope&) = delete;

  private:
    CInstance* m_instance;
};

// Destruction without the Destroy event counts as started too: a Clean Up that destroys its own instance,
// or a Destroy event that destroys its instance without the event, runs no second Clean Up.
void DestroyWithoutEvent(CInstance* instance) {
    if (instance->flags & INSTANCE_DESTROY_STARTED) return;
    const DestructionScope destruction(instance);
    Perform(instance, EVENT_CLEANUP);
}

// Whether the object is the target or one of its descendants.
bool IsOrDescends(const CObject* object, int32_t target) {
    return object && (object->index == target || Object_IsChildOf(object, target));
}

// A copy of the method bound to the instance (as self and as value).
void RebindMethod(RValue* out, const CScriptRef* source, CInstance* instance) {
    auto* method = new CScriptRef();
    method->denseCount = method->denseCapacity = source->denseCount;
    method->script = source->script;
    method->nativeEntry = source->nativeEntry;
    method->builtinIndex = source->builtinIndex;
    method->nativeArrayEntry = source->nativeArrayEntry;
    method->staticStruct = source->staticStruct;
    method->instanceTest = source->instanceTest;
    method->constructEntry = source->constructEntry;
    method->functionName = source->functionName;
    method->className = source->className;
    method->prototype = source->prototype;
    method->flags = source->flags;
    for (RValue* bound : {&method->boundValue, &method->boundSelf}) {
        bound->obj = instance;
        bound->flags = 0;
        bound->kind = RVK_OBJECT;
    }
    GC_WriteBarrier(method, method->staticStruct);
    GC_WriteBarrier(method, method->prototype);
    GC_WriteBarrier(method, instance);
    out->obj = method;
    out->flags = 0;
    out->kind = RVK_OBJECT;
}

// The method a value holds when it is bound to holder, else null.
const CScriptRef* MethodBoundTo(const RValue* value, const QXObjectBase* holder) {
    if (RValue_GetKind(value) != RVK_OBJECT || !value->obj || value->obj->objectKind != OBJECT_KIND_METHOD)
        return nullptr;
    const auto* method = static_cast<const CScriptRef*>(value->obj);
    return RValue_GetKind(&method->boundSelf) == RVK_OBJECT && method->boundSelf.obj == holder ? method
                                                                                               : nullptr;
}

// PreCreate may destroy the instance (its Destroy and Clean Up then ran): it is not created after that.
bool Gone(const CInstance* instance) {
    return (instance->flags & INSTANCE_GONE) != 0;
}

CInstance* Finish(CInstance* instance, QXObjectBase* owner, QXObjectBase* variables) {
    if (owner) {
        instance->flags |= INSTANCE_SEQUENCE_CREATED | INSTANCE_IN_SEQUENCE | INSTANCE_SEQUENCE_DRIVEN;
        instance->sequenceInstance = owner;
        GC_WriteBarrier(instance, owner);
    }
    Perform(instance, EVENT_PRECREATE);
    if (Gone(instance)) return instance;
    if (variables) {
        try {
            Instance_ApplyVariables(instance, variables);
        } catch (...) {
            // PreCreate's code has seen the instance: one that cannot get its variables (memory refused,
            // a setter that raised) is destroyed as instance_destroy destroys it, and the error goes on.
            Instance_Destroy(instance);
            throw;
        }
    }
    Perform(instance, EVENT_CREATE);
    instance->flags |= INSTANCE_CREATED;
    return instance;
}

// A struct's members (dense values, then the slot map) as copies that share strings, arrays and
// objects; each copy is held, so all are released at the end of the scope, also when a script error
// passes or memory is refused before the last is taken.
struct MemberCopies {
    struct Entry {
        explicit Entry(int32_t member) : id(member) {}
        int32_t id;
        HeldValue held;
    };
    explicit MemberCopies(const QXObjectBase* variables) {
        for (int32_t id = 0; id < variables->denseCount && variables->denseValues; ++id)
            if (RValue_GetKind(&variables->denseValues[id]) != RVK_UNSET) Add(id, &variables->denseValues[id]);
        if (variables->slotMap)
            variables->slotMap->ForEach([&](ObjectSlotMap::Element& element) { Add(element.key, element.value); });
    }

    void Add(int32_t id, const RValue* value) { RValue_Copy(&entries.emplace_back(id).held.value, value); }

    std::deque<Entry> entries;
};

bool RefuseMissingObject(int32_t objectIndex) {
    if (Object_Exists(objectIndex)) return false;
    Code_RaiseError("Creating instance for non-existing object: %d", objectIndex);
    return true;
}

} // namespace

void Instance_ApplyVariables(CInstance* instance, QXObjectBase* variables) {
    // Copied first, each with its own count: a setter may run script code (a struct's valueOf, say)
    // that changes the struct or takes members out of it while the rest are still to be written.
    GCOwnerScope owner(instance);
    MemberCopies members(variables);
    for (MemberCopies::Entry& entry : members.entries) {
        if (const CScriptRef* method = MethodBoundTo(&entry.held.value, variables)) {
            HeldValue rebound;
            RebindMethod(&rebound.value, method, instance);
            Variable_SetValue(instance, entry.id, ARRAY_INDEX_NONE, &rebound.value);
        } else {
            Variable_SetValue(instance, entry.id, ARRAY_INDEX_NONE, &entry.held.value);
        }
    }
}

CInstance* Command_CreateInstance(int32_t objectIndex, float x, float y, int32_t depth, QXObjectBase* owner,
                                  QXObjectBase* variables) {
    if (!Room_Current || RefuseMissingObject(objectIndex)) return nullptr;
    return Finish(Room_Current->AddInstanceAtDepth(x, y, depth, objectIndex), owner, variables);
}

CInstance* Command_CreateInstanceOnLayer(int32_t objectIndex, float x, float y, int32_t layerId,
                                         const char* layerName, QXObjectBase* owner,
                                         QXObjectBase* variables) {
    if (!Room_Current || RefuseMissingObject(objectIndex)) return nullptr;
    CLayer* layer = layerName ? Room_Current->FindLayerByName(layerName) : Room_Current->FindLayer(layerId);
    if (!layer) {
        if (layerName)
            Code_RaiseError("instance_create_layer :: specified layer \"%s\" does not exist", layerName);
        else
            Console_Printf("Specified layer does not exist\n");
        return nullptr;
    }
    CInstance* instance = Room_Current->AddInstanceOnLayer(x, y, layer, objectIndex);
    return instance ? Finish(instance, owner, variables) : nullptr;
}

CInstance* Command_CopyInstance(CInstance* source, bool performEvents) {
    if (!Room_Current) return nullptr;
    const int32_t id = Room_TakeInstanceID();
    auto* copy = new CInstance(source->x, source->y, id, source->object_index, false);
    try {
        copy->CopyFrom(source, true);
    } catch (...) {
        // The copy joined its object's lists before its variables were copied: memory refused on the
        // way leaves it in none of them, freed (by the collector when it runs).
        const MemoryManagerUnraisedScope unraised;
        copy->RemoveFromLists();
        if (!g_GCEnabled) delete copy;
        throw;
    }
    copy->id = id;
    // The copy is linked to its current object now, and is in no changed-instance list. It starts
    // live whatever the source is going through: a copy made in a Destroy or Clean Up event, or of a
    // deactivated or marked instance, is neither destroyed, deactivated nor waiting in a list.
    copy->flags &= ~(INSTANCE_ON_LAYER | INSTANCE_OBJECT_CHANGED | INSTANCE_DEAD | INSTANCE_DEACTIVATED |
                     INSTANCE_DESTROY_STARTED | INSTANCE_IN_DEACTIVATED_LIST | INSTANCE_MARKED |
                     INSTANCE_MARKED_DESTROY_EVENT);
    Room_Current->LinkInstance(copy);
    if (performEvents) {
        Perform(copy, EVENT_PRECREATE);
        if (Gone(copy)) return copy;
        Perform(copy, EVENT_CREATE);
        copy->flags |= INSTANCE_CREATED;
    }
    return copy;
}

void Command_ChangeInstance(QXObjectBase* target, int32_t objectIndex, bool performEvents) {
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
    if (!(instance->flags & INSTANCE_DESTROY_STARTED)) {
        Perform(instance, EVENT_DESTROY);
        Perform(instance, EVENT_CLEANUP);
    }
    instance->ChangeObject(objectIndex);
    Perform(instance, EVENT_PRECREATE);
    if (!Gone(instance)) Perform(instance, EVENT_CREATE);
}

void Instance_Destroy(QXObjectBase* target) {
    CInstance* instance = AsInstance(target);
    if (!instance) {
        Code_RaiseError("not an instance");
        return;
    }
    if (instance->flags & INSTANCE_DESTROY_STARTED) return;
    const DestructionScope destruction(instance);
    Perform(instance, EVENT_DESTROY);
    Perform(instance, EVENT_CLEANUP);
}

void Instance_DestroyTarget(QXObjectBase* self, QXObjectBase* other, int32_t target, bool destroyEvent,
                            bool fromRollback) {
    // Destroy events may create instances of the target, which join the lists being walked: those are
    // newer than the walk and stay, or a respawning Destroy event would keep the walk going for ever.
    const int64_t stamp = g_DispatchStamp++;
    TargetIterator iterator;
    iterator.Init(target, self, other, false);
    for (QXObjectBase* entry; (entry = iterator.Get()) != nullptr; iterator.Advance()) {
        CInstance* instance = AsInstance(entry);
        if (!instance || instance->createStamp > stamp) continue;
        if (g_ManagedWriteGuard.Raised() && instance->object && (instance->object->flags & COBJECT_MANAGED)) {
            Code_RaiseError("Unable to destroy managed object during draw or destroy event and before the "
                            "rollback start event.");
            return;
        }
        if (instance->flags & (INSTANCE_DEAD | INSTANCE_DEACTIVATED)) continue;
        if ((instance->flags & INSTANCE_MANAGED) && !fromRollback && Collision_RollbackActive) {
            if (instance->flags & INSTANCE_MARKED) continue;
            instance->flags |= INSTANCE_MARKED;
            ++Room_MarkedCount;
            instance->destroyFrame = Run_FrameNumber;
            if (destroyEvent)
                instance->flags |= INSTANCE_MARKED_DESTROY_EVENT;
            else
                instance->flags &= ~INSTANCE_MARKED_DESTROY_EVENT;
        } else if (destroyEvent) {
            Instance_Destroy(instance);
        } else {
            DestroyWithoutEvent(instance);
        }
    }
}

void instance_destroy_direct(QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args) {
    const int32_t target = argc > 0 ? Arg_GetInt32(args, 0) : -1;
    const bool destroyEvent = argc > 1 ? Arg_GetBool(args, 1) : true;
    Instance_DestroyTarget(self, other, target, destroyEvent);
}

int32_t Command_InstanceCount(int32_t target) {
    if (!Room_Current) return 0;
    int32_t count = 0;
    if (target == -3) {
        for (CInstance* instance = Room_Current->active.head; instance; instance = instance->roomNext)
            count += instance->IsLive();
        return count;
    }
    if (target >= 100000) {
        CInstance* instance = CInstance::Find(target);
        return instance && instance->IsLive() ? 1 : 0;
    }
    CObject* object = target >= 0 ? Object_Get(target) : nullptr;
    if (!object) return 0;
    for (auto* node = object->allInstances.head; node && node->value; node = node->next)
        count += node->value->IsLive() && !(node->value->flags & INSTANCE_OBJECT_CHANGED);
    for (int32_t i = 0; i < ChangedInstanceList.count; ++i) {
        CInstance* instance = ChangedInstanceList[i];
        count += instance->IsLive() && IsOrDescends(instance->object, target);
    }
    for (int32_t i = 0; i < ActivationChangeList.count; ++i) {
        CInstance* instance = ActivationChangeList[i];
        count += instance->IsLive() && (instance->flags & INSTANCE_IN_DEACTIVATED_LIST) &&
                 IsOrDescends(instance->object, target);
    }
    return count;
}

int32_t Instance_TargetExists(QXObjectBase* self, QXObjectBase* other, int32_t target) {
    if (target == -1 || target == -2) {
        // A struct as self or other is not an instance.
        const CInstance* instance = AsInstance(target == -1 ? self : other);
        return instance && instance->IsLive() ? 1 : 0;
    }
    return Command_InstanceCount(target);
}
