// The built-in functions of script objects: static_get and static_set.
#pragma once

// Registers the family with the built-in function registry.
void QXObject_InitFunctions();
