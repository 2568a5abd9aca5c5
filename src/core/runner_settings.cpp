/*
 * Defines the single settings object that the rest of the runner shares.
 */
#include "core/runner_settings.h"

RunnerSettings g_RunnerSettings;
