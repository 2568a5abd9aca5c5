/*
 * Defines the shared settings object, which starts from its member defaults.
 */
#include "runtime/runner_settings.h"

RunnerSettings g_RunnerSettings;
