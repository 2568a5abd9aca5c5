/*
 * Holds the shared settings object, at its defaults until start-up code sets it.
 */
#include "runtime/state/runner_settings.h"

RunnerSettings g_RunnerSettings;
