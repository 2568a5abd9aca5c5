/*
 * Defines the session's switches in their off state, the check null.
 */
#include "instance/managed_mode.h"

bool Rollback_ManagedInstanceMode = false;
ManagedWriteGuard g_ManagedWriteGuard;
ManagedWriteCheck Variable_ManagedWriteCheck = nullptr;
