/*
 * Defines the two process-wide flags, both false at start.
 */
#include "runner/state/runner_state.h"

bool Runner_Running = false;
bool Runner_QuitSeen = false;
