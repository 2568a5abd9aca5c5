/*
 * Defines the two rollback switches, both off at program start.
 */
#include "instance/rollback_flags.h"

bool Rollback_ManagedInstanceMode = false;
bool Rollback_DrawDestroyGuard = false;
