/*
 * Defines the shared running flag, which is false at start-up.
 */
#include "core/runner_state.h"

bool Runner_Running = false;
