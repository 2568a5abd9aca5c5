/*
 * Walks the variables of the persistent managed instances and prints a warning for each reference
 * found whose id is not among the managed instances. Arrays and structs are followed to the depth
 * a snapshot holds. One walk serves the whole check, so its set of visited containers is shared by
 * the instances.
 */
#include "rollback/snapshot/rollback_reference_check.h"

#include "rollback/snapshot/rollback_snapshot.h"
#include "rollback/snapshot/rollback_value_writer.h"

#include "base/console/console.h"
#include "base/containers/hash.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_flags.h"
#include "runtime/registries/code_variable.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"

#include <unordered_set>

namespace {

// Holds the id set by reference: the set must outlive the walk.
struct Walk {
    const std::unordered_set<int32_t>& ids;
    // Containers already entered. This ends cycles, and a container shared by two variables is
    // reported only under the name it was first reached by.
    std::unordered_set<const QXObjectBase*> visited;
    const char* name = "";
    // Values deeper than a snapshot holds are saved as undefined: the walk does not go there.
    int32_t depth = 0;

    void Value(const RValue* value) {
        const uint32_t kind = RValue_GetKind(value);
        // Tested before the container is marked visited, so one met too deep can still be walked
        // when a shorter way leads to it.
        if ((kind == RVK_ARRAY || kind == RVK_OBJECT) && depth >= kRollbackMaxDepth) return;
        RollbackDepthLevel level(depth);
        switch (kind) {
        case RVK_REF:
            if (ids.count(value->v32) == 0)
                DebugConsole().Output(
                    "Warning! Object referenced in variable '%s' does not exist in the current room. Likely caused "
                    "by creating the object in a different room. This reference will be replaced with 'undefined' "
                    "in Rollback state.\n",
                    name);
            break;
        case RVK_ARRAY:
            if (value->arr != nullptr && visited.insert(value->arr).second)
                for (int32_t i = 0; i < value->arr->length; ++i) Value(&value->arr->items[i]);
            break;
        case RVK_OBJECT:
            // Other instances are not entered through a reference to them; a persistent managed
            // one gets its own turn in Rollback_ReferenceCheck.
            if (value->obj != nullptr && value->obj->objectKind != OBJECT_KIND_INSTANCE &&
                visited.insert(value->obj).second)
                Variables(value->obj, false);
            break;
        default:
            break;
        }
    }

    // Each set variable of the object; the names of an instance's own variables label the lines.
    void Variables(const QXObjectBase* object, bool top) {
        if (object->slotMap == nullptr) return;
        object->slotMap->ForEach([this, top](ObjectSlotMap::Element& entry) {
            if (RValue_GetKind(entry.value) == RVK_UNSET) return;
            // Nested variables leave the name alone, so a bad reference deep inside a struct is
            // reported under the instance variable that leads to it.
            if (top) {
                const char* variable = Code_Variable_GetName(entry.key);
                name = variable != nullptr ? variable : "";
            }
            Value(entry.value);
        });
    }
};

} // namespace

void Rollback_ReferenceCheck() {
    // Dead and marked instances are missing from this list, so references to them are warned about
    // as well.
    const std::vector<CInstance*> instances = Rollback_ManagedInstances();
    std::unordered_set<int32_t> ids;
    for (const CInstance* instance : instances) ids.insert(instance->id);
    Walk walk{ids, {}, ""};
    for (const CInstance* instance : instances)
        if (instance->flags & INSTANCE_PERSISTENT) walk.Variables(instance, true);
}
