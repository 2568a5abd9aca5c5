// The platform family of built-ins: platform, display, URL, digest, service, input and video
// built-ins, and the built-ins of other platforms' services that answer a fixed value here, registered
// in their fixed order (the order fixes the ids). Main thread, start-up.
#pragma once

#include "runtime/registries/code_function.h"

#include <vector>

// Registers the family: 99 built-ins each with the body registered under its name in bodies (the
// records of the families that implement them; of two names that share a function, one found binds
// both), else a body raising "<name>() is not available yet";
// then 54 that answer 0 and 363 names (365 registrations) that answer -1, none of which reads its
// arguments or logs; then the engine's internal script functions.
void Zorlik_Functions_Init(const std::vector<BuiltinFunction>& families);
