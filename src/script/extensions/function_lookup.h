// Name lookup over the whole function-id space: scripts, extension functions and built-ins.
#pragma once

#include <cstdint>

// Resolves a name to a callee id: a script first, then an extension function, then the first
// built-in of that name. False with id -1 for a null or empty name and for a name naming nothing.
bool Function_Find(const char* name, int32_t* id);
