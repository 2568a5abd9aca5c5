/*
 * Defines the storage of the runner's options, starting from their type's defaults.
 */
#include "runner/runner_options.h"

RunnerOptions g_RunnerOptions;
