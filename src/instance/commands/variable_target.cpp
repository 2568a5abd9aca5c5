/*
 * Resolves a target number or value to the instances it stands for, then hands the access to
 * Variable_GetValue, Variable_SetValue or RValue_ArraySetValue. Reads settle on a single instance,
 * while writes walk the room's list or an object's lists. Failures travel through two shared
 * globals, g_ArrayIndexError and g_VariableNoInstance, which ReportFailedRead and
 * VM_GetTargetVariable turn into script errors, so they must be examined before another read
 * changes them. The two read paths differ: ReadTarget knows the global object and noone,
 * Variable_ReadTarget does not.
 */
#include "instance/commands/variable_target.h"

#include "instance/commands/target_iterator.h"
#include "instance/instances/instance.h"
#include "instance/instances/object.h"
#include "instance/instances/pending_lists.h"
#include "instance/instances/room_instances.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/registries/code_variable.h"
#include "runtime/values/code_error.h"
#include "runtime/gc/gc.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/variable_access.h"
#include "script/vm/vm_frame.h"

#include <cstring>

namespace {

// Targets -1 and -2 are not resolved by the reads and writes below; only Variable_TargetName,
// which receives self and other, passes them on to a TargetIterator.
constexpr int32_t kTargetAll = -3;
constexpr int32_t kTargetNoone = -4;
constexpr int32_t kTargetGlobal = -5;

// Object indexes and instance ids share one number range split at kVariableIdBase; the base itself
// already counts as an instance id.
bool IsObjectIndex(int32_t target) {
    return target >= 0 && target < kVariableIdBase;
}

// Having no current room and having a room without live instances both answer null, so callers
// treat them alike.
CInstance* FirstLiveInRoom() {
    if (Room_Current == nullptr) return nullptr;
    for (CInstance* instance = Room_Current->active.head; instance != nullptr; instance = instance->roomNext)
        if (instance->IsLive()) return instance;
    return nullptr;
}

// An instance without an object belongs to nothing. The object's own index is compared first, then
// its parentage.
bool BelongsTo(const CInstance* instance, int32_t objectIndex) {
    const CObject* object = instance->object;
    return object != nullptr && (object->index == objectIndex || Object_IsChildOf(object, objectIndex));
}

// Calls fn on each instance of a pending list that belongs to the object (live or not).
template <typename Fn> void ForEachPending(const InstanceList& list, int32_t objectIndex, Fn&& fn) {
    // The count and the items are read afresh on each pass, so entries that fn appends to the list
    // are visited too.
    for (int32_t i = 0; i < list.count; ++i) {
        CInstance* instance = static_cast<CInstance*>(list.items[i]);
        if (BelongsTo(instance, objectIndex)) fn(instance);
    }
}

// The first live instance of an object: its instance list (descendants included), then the
// instances changed into it or activated during this phase.
CInstance* FirstLiveOfObject(int32_t objectIndex) {
    if (const CObject* object = Object_Get(objectIndex))
        for (auto* node = object->allInstances.head; node != nullptr; node = node->next)
            if (node->value != nullptr && node->value->IsLive()) return node->value;
    CInstance* found = nullptr;
    // ForEachPending cannot stop early, so the test on found makes the rest of the walk do
    // nothing. The changed list is walked first and therefore wins over the activation list.
    auto takeFirstLive = [&found](CInstance* instance) {
        if (found == nullptr && instance->IsLive()) found = instance;
    };
    ForEachPending(ChangedInstanceList, objectIndex, takeFirstLive);
    ForEachPending(ActivationChangeList, objectIndex, takeFirstLive);
    return found;
}

// NothingRead differs from Read in that out was not touched, yet callers count both as success;
// only Failed leads to a report.
enum class ReadOutcome { Read, NothingRead, Failed };

// The target rules of a read by id, without the report.
ReadOutcome ReadTarget(int32_t target, int32_t id, int32_t index, RValue* out, bool forWrite, bool grow) {
    QXObjectBase* object = nullptr;
    if (target == kTargetAll) {
        object = FirstLiveInRoom();
        if (object == nullptr) return ReadOutcome::Failed;
    } else if (target == kTargetGlobal) {
        object = GC_GetGlobalObject();
        if (object == nullptr) return ReadOutcome::Failed;
    } else if (target == kTargetNoone) {
        // The fields are set directly and nothing that out held before is released here, so the
        // caller should not pass a value that still owns something.
        out->kind = RVK_UNDEFINED;
        out->flags = 0;
        out->v64 = 0;
        return ReadOutcome::Read;
    } else if (target >= kVariableIdBase) {
        CInstance* instance = CInstance::Find(target);
        // A lookup by id tests only INSTANCE_GONE, whereas the walks over room and object lists
        // ask IsLive.
        if (instance == nullptr || (instance->flags & INSTANCE_GONE)) return ReadOutcome::NothingRead;
        object = instance;
    } else if (IsObjectIndex(target)) {
        object = FirstLiveOfObject(target);
        if (object == nullptr) return ReadOutcome::NothingRead;
    } else {
        return ReadOutcome::Failed;
    }
    return Variable_GetValue(object, id, index, out, forWrite, grow) ? ReadOutcome::Read
                                                                     : ReadOutcome::Failed;
}

// Reports a failed read; lastResort raises the message that names neither an index nor an instance.
// The pending index error is consumed by its report.
template <typename Fn> void ReportFailedRead(int32_t target, int32_t id, int32_t index, Fn&& lastResort) {
    // An index error outranks a missing instance. Only the set mark is cleared before raising, so
    // index and length can still be printed: target 100005, id 7, index 12 and length 10 give
    // "Variable Index [12] out of range [10] - 100005.7(7,12)".
    if (g_ArrayIndexError.set) {
        g_ArrayIndexError.set = 0;
        Code_RaiseError("Variable Index [%d] out of range [%d] - %d.%d(%d,%d)", g_ArrayIndexError.index,
                        g_ArrayIndexError.length, target, id, id, index);
    } else if (g_VariableNoInstance) {
        Code_RaiseError("Unable to find any instance for object index '%d' name '%s'", target,
                        Object_GetName(target));
    } else {
        lastResort();
    }
}

// Writes one instance's own slot directly, with the instance on the owner stack; false when the array
// refused the write (RValue_ArraySetValue).
bool WriteOwnSlot(CInstance* instance, int32_t id, int32_t index, RValue* value) {
    // Popped however the write ends: a slot the map refuses throws as the write can.
    GCOwnerScope owner(instance);
    // A slot is created only when the instance has none of its own for this id, so an existing
    // array is written in place.
    RValue* slot = Variable_FindOwnSlot(instance, id);
    if (slot == nullptr) slot = instance->GetOrCreateSlot(id);
    return RValue_ArraySetValue(slot, value, instance, index);
}

// The object-index walk of the writes: every live instance of the object's list, then every live
// instance of the pending lists that belongs to it. Answers whether any instance was found; an
// instance of the pending lists counts even when it is not live.
template <typename Fn> bool ForEachInstanceOfObject(int32_t objectIndex, Fn&& write) {
    bool found = false;
    if (CObject* object = Object_Get(objectIndex)) {
        for (auto* node = object->allInstances.head; node != nullptr;) {
            auto* next = node->next; // the write may run a setter that changes the list
            if (node->value != nullptr && node->value->IsLive()) {
                found = true;
                write(node->value);
            }
            node = next;
        }
    }
    // Duplicates are not filtered: a live instance met in the object's list and again in a pending
    // list is written at each meeting.
    auto visit = [&](CInstance* instance) {
        found = true;
        if (instance->IsLive()) write(instance);
    };
    ForEachPending(ChangedInstanceList, objectIndex, visit);
    ForEachPending(ActivationChangeList, objectIndex, visit);
    return found;
}

// The instance that the innermost byte-code frame runs for, or null (no frame, or a struct).
CInstance* RunningInstance() {
    const VMExecContext* context = g_pCurrentExecContext;
    // The kind test is what makes the downcast below valid, since self may also be a struct.
    if (context == nullptr || context->self == nullptr || context->self->objectKind != OBJECT_KIND_INSTANCE)
        return nullptr;
    return static_cast<CInstance*>(context->self);
}

// Strings are not among these kinds, so Variable_SetOnValueTarget refuses a string target instead
// of converting it.
bool IsNumberLike(const RValue* value) {
    switch (RValue_GetKind(value)) {
    case RVK_NUMBER:
    case RVK_INT32:
    case RVK_INT64:
    case RVK_BOOL:
    case RVK_REF:
        return true;
    default:
        return false;
    }
}

} // namespace

bool Variable_GetFromTarget(int32_t target, int32_t id, int32_t index, RValue* out, bool forWrite,
                            bool grow) {
    const ReadOutcome outcome = ReadTarget(target, id, index, out, forWrite, grow);
    if (outcome != ReadOutcome::Failed) return true;
    // Target -1 matches no branch of ReadTarget and so fails. With instance 100003 running, id 7
    // and index 0, the last message reads "Variable Get 100003 (7, 0)"; with none running it
    // prints -1.
    ReportFailedRead(target, id, index, [&] {
        // -1 (self) is named by the id of the instance that the innermost byte-code frame runs for.
        const CInstance* running = target == -1 ? RunningInstance() : nullptr;
        Code_RaiseError("Variable Get %d (%d, %d)", running != nullptr ? running->id : target, id, index);
    });
    return false;
}

bool Variable_GetFromValue(const RValue* target, int32_t id, int32_t index, RValue* out, bool forWrite,
                           bool grow) {
    // Stays -1 for a struct, which has no number to print; an instance is reported by its object
    // index, not by its id.
    int32_t printedTarget = -1;
    QXObjectBase* object = nullptr;
    bool read = false;
    if (RValue_GetKind(target) == RVK_OBJECT && target->obj != nullptr) {
        object = target->obj;
        if (object->objectKind == OBJECT_KIND_INSTANCE)
            printedTarget = static_cast<CInstance*>(object)->object_index;
        read = Variable_GetValue(object, id, index, out, forWrite, grow);
    } else {
        printedTarget = RValue_ToInt32(target);
        read = ReadTarget(printedTarget, id, index, out, forWrite, grow) != ReadOutcome::Failed;
        // Fetched only for the %p of the last message; it plays no part in the read, which is
        // already done.
        object = RunningInstance();
    }
    if (read) return true;
    ReportFailedRead(printedTarget, id, index, [&] {
        Code_RaiseError("Unable to get variable %s from object %p\n", Code_Variable_GetName(id),
                        static_cast<void*>(object));
    });
    return false;
}

bool Variable_ReadTarget(int32_t target, int32_t id, int32_t index, RValue* out, bool forWrite, bool grow) {
    // Cleared first so that a miss left over from an earlier read is not taken for one of this
    // read.
    g_VariableNoInstance = false;
    CInstance* instance = nullptr;
    if (target == kTargetAll) {
        instance = FirstLiveInRoom();
    } else if (target >= kVariableIdBase) {
        instance = CInstance::Find(target);
        // A gone instance is turned into null to share the miss path below, so it raises the flag
        // just as an unknown id does.
        if (instance != nullptr && (instance->flags & INSTANCE_GONE)) instance = nullptr;
    } else if (IsObjectIndex(target)) {
        instance = FirstLiveOfObject(target);
    }
    if (instance == nullptr) {
        g_VariableNoInstance = true;
        return false;
    }
    return Variable_GetValue(instance, id, index, out, forWrite, grow);
}

bool Variable_SetOnTarget(int32_t target, int32_t id, int32_t index, RValue* value) {
    if (target == kTargetAll) {
        if (Room_Current == nullptr) return false;
        // Holds the result of the last write only: results true, false, true answer true. It is
        // kept apart from found, so a refused write is not reported as a missing instance.
        bool answer = false;
        bool found = false;
        for (CInstance* instance = Room_Current->active.head; instance != nullptr;) {
            // Taken before the write, because a setter may run and change the list.
            CInstance* next = instance->roomNext;
            if (instance->IsLive()) {
                found = true;
                answer = Variable_SetValue(instance, id, index, value);
            }
            instance = next;
        }
        if (!found) Code_RaiseError("Unable to find any instance for object index '%d'", target);
        return answer;
    }
    if (target >= kVariableIdBase) {
        CInstance* instance = CInstance::Find(target);
        if (instance == nullptr) {
            Code_RaiseError("Unable to find any instance for object index '%d'", target);
            return false;
        }
        // A gone instance is refused silently, while an id that finds nothing raises the error
        // above.
        if (instance->flags & INSTANCE_GONE) return false;
        return Variable_SetValue(instance, id, index, value);
    }
    if (!IsObjectIndex(target)) return false;
    bool answer = false;
    // found can be true with nothing written, when the only matches are pending instances that are
    // not live; the answer is then false and no error is raised.
    const bool found = ForEachInstanceOfObject(
        target, [&](CInstance* instance) { answer = Variable_SetValue(instance, id, index, value); });
    if (!found) {
        // The index may name no object at all, so the name falls back to a literal and %s always
        // receives a valid string.
        const CObject* object = Object_Get(target);
        Code_RaiseError("Unable to find any instance for object index '%d' name '%s'", target,
                        object != nullptr && object->name != nullptr ? object->name : "(null)");
    }
    return answer;
}

bool Variable_SetOnValueTarget(const RValue* target, int32_t id, int32_t index, RValue* value) {
    if (RValue_GetKind(target) == RVK_OBJECT)
        return target->obj != nullptr && Variable_SetValue(target->obj, id, index, value);
    if (!IsNumberLike(target)) return false;
    return Variable_SetOnTarget(RValue_ToInt32(target), id, index, value);
}

bool Variable_SetSlotOnTarget(int32_t target, int32_t id, int32_t index, RValue* value) {
    // Every instance is written; the answer tells whether one of the writes was refused.
    bool written = true;
    if (target == kTargetAll) {
        // Without a room there is nothing to write, so no write was refused and the answer is
        // true.
        if (Room_Current == nullptr) return true;
        for (CInstance* instance = Room_Current->active.head; instance != nullptr;) {
            CInstance* next = instance->roomNext;
            // The write stands left of && so that it runs even after an earlier refusal; swapped,
            // the first refusal would skip the remaining instances. Results false then true answer
            // false, with both instances attempted.
            if (instance->IsLive()) written = WriteOwnSlot(instance, id, index, value) && written;
            instance = next;
        }
        return written;
    }
    if (target >= kVariableIdBase) {
        CInstance* instance = CInstance::Find(target);
        // An unknown or gone id leaves written at true, since nothing refused the value.
        if (instance != nullptr && !(instance->flags & INSTANCE_GONE))
            written = WriteOwnSlot(instance, id, index, value);
        return written;
    }
    if (!IsObjectIndex(target)) return false;
    ForEachInstanceOfObject(target,
                            [&](CInstance* instance) { written = WriteOwnSlot(instance, id, index, value) && written; });
    return written;
}

bool Variable_SetSlotOnValueTarget(const RValue* target, int32_t id, int32_t index, RValue* value) {
    if (RValue_GetKind(target) == RVK_OBJECT)
        return target->obj != nullptr && Variable_SetValue(target->obj, id, index, value);
    return Variable_SetSlotOnTarget(RValue_ToInt32(target), id, index, value);
}

const char* Variable_TargetName(QXObjectBase* self, QXObjectBase* other, int32_t target) {
    static const char kUnknown[] = "<unknown_object>";
    static const char kScriptPrefix[] = "kvl_Script_";
    static const char kStructPrefix[] = "___struct___";
    TargetIterator iterator;
    // The iterator does not filter by liveness, so the name may come from an instance that is no
    // longer live.
    iterator.Init(target, self, other, false);
    QXObjectBase* found = iterator.Get();
    const char* name = nullptr;
    if (found != nullptr) {
        switch (found->objectKind) {
        case OBJECT_KIND_INSTANCE: {
            const CObject* object = static_cast<CInstance*>(found)->object;
            // An object with a null name yields an empty string, which is returned as it is; only
            // an instance without an object falls through to the unknown name.
            name = object != nullptr ? (object->name != nullptr ? object->name : "") : nullptr;
            break;
        }
        case OBJECT_KIND_ACCESSOR_PAIR:
            return "accessor";
        case OBJECT_KIND_METHOD:
            return "function";
        default:
            // Stripping moves the pointer forward inside the class name, so the result shares its
            // storage and must not outlive it.
            name = found->className;
            if (name != nullptr && std::strncmp(name, kScriptPrefix, sizeof kScriptPrefix - 1) == 0)
                name += sizeof kScriptPrefix - 1;
            // Tested after stripping, so both forms are caught: "kvl_Script____struct___12"
            // becomes "___struct___12" and answers "struct", while "kvl_Script_Point" answers
            // "Point".
            if (name != nullptr && std::strncmp(name, kStructPrefix, sizeof kStructPrefix - 1) == 0)
                return "struct";
            break;
        }
    }
    if (name != nullptr) return name;
    g_VariableNoInstance = true;
    return kUnknown;
}

bool VM_GetTargetVariable(int32_t target, int32_t id, int32_t arrayIndex, RValue* out) {
    // Dropped before the read, so that an index error found afterwards belongs to this read.
    g_ArrayIndexError.set = 0;
    if (Variable_ReadTarget(target, id, arrayIndex, out, false, false)) return true;
    if (g_ArrayIndexError.set != 0) {
        // Copied before the mark is cleared, so the message depends on the copy and no longer on
        // the shared record.
        const ArrayIndexError error = g_ArrayIndexError;
        g_ArrayIndexError.set = 0;
        Code_RaiseError("Variable Index [%d] out of range [%d] - %d.%d(%d,%d)", error.index, error.length,
                        target, id, id, arrayIndex);
    } else if (g_VariableNoInstance) {
        Code_RaiseError("Unable to find any instance for object index '%d' name '%s'", target,
                        Object_GetName(target));
    } else {
        // -1 names the object of the instance that the innermost byte-code frame runs for.
        const CInstance* running = target == -1 ? RunningInstance() : nullptr;
        Code_RaiseError("Variable Get %d (%d, %d)", running != nullptr ? running->object_index : target, id,
                        arrayIndex);
    }
    return false;
}
