/*
 * Defines the options' storage; before parsing, flags are false and texts null.
 */
#include "runner/state/runner_options.h"

RunnerOptions g_RunnerOptions;
