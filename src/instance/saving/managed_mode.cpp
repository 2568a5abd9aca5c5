/*
 * Holds the managed-mode switch and the write guard; the variable write check is installed and
 * removed with the mode.
 */
#include "instance/saving/managed_mode.h"

#include "instance/instances/managed_write_check.h"
#include "runtime/values/variable_access.h"

bool g_ManagedInstanceMode = false;
ManagedWriteGuard g_ManagedWriteGuard;

void Instance_SetManagedMode(bool on) {
    g_ManagedInstanceMode = on;
    Variable_ManagedWriteCheck = on ? Instance_RefuseManagedWrite : nullptr;
}
