/*
 * Defines process-wide state; the mode starts off and the check pointer null.
 */
#include "runtime/rollback_flags.h"

bool Rollback_ManagedInstanceMode = false;
ManagedWriteGuard g_ManagedWriteGuard;
ManagedWriteCheck Variable_ManagedWriteCheck = nullptr;
