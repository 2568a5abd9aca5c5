/*
 * Raises script errors for forbidden writes to managed instances and for creating them while the
 * guard is up. Instance_SetManagedMode installs the write check; the creation check looks at the
 * guard alone, not at the mode.
 */
#include "instance/instances/managed_write_check.h"

#include "instance/instances/instance.h"
#include "instance/instances/instance_flags.h"
#include "instance/instances/object.h"
#include "instance/saving/managed_mode.h"
#include "runtime/registries/code_variable.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"

bool Instance_RefuseManagedWrite(QXObjectBase* target, int32_t id, const RValue* value) {
    // Only an instance may be cast below; other targets pass unchecked.
    if (target->objectKind != OBJECT_KIND_INSTANCE) return false;
    const CInstance* instance = static_cast<const CInstance*>(target);
    if (instance->object == nullptr || (instance->object->flags & COBJECT_MANAGED) == 0) return false;
    const char* objectName = Object_GetName(instance->object_index);
    // Tested before the value is looked at: with a count of 1, even writing a plain number is
    // refused.
    if (g_ManagedWriteGuard.Raised()) {
        Code_RaiseError("Writing to variable '%s' in managed object '%s' which is read-only. %s",
                        Code_Variable_GetName(id), objectName, g_ManagedWriteGuard.message.c_str());
        return true;
    }
    // With the guard down only references can be refused; one whose id finds no instance passes,
    // as does one to a managed instance.
    if (RValue_GetKind(value) != RVK_REF) return false;
    const CInstance* referenced = CInstance::Find(value->v32);
    if (referenced == nullptr || (referenced->flags & INSTANCE_MANAGED) != 0) return false;
    Code_RaiseError("Writing reference to unmanaged object '%s' to variable '%s' in managed object '%s'.",
                    Object_GetName(referenced->object_index), Code_Variable_GetName(id), objectName);
    return true;
}

void Instance_CheckManagedCreation(const CInstance* instance) {
    if ((instance->flags & INSTANCE_MANAGED) != 0 && g_ManagedWriteGuard.Raised())
        Code_RaiseError("Unable to create managed object during draw or destroy event and before the rollback "
                        "start event. %s",
                        g_ManagedWriteGuard.message.c_str());
}
