// The ds family of built-ins: ds_set_precision and ds_exists, then the built-ins of stacks, queues,
// lists, maps, priority queues and grids, in registration order (the order fixes the ids).
#pragma once

#include "runtime/registries/code_function.h"

#include <vector>

// Registers the family's 136 built-ins. The four ds_map_secure_* rows, which write files and buffers,
// take their bodies by name from bodies (the records of that family, made with
// Function_CollectFamilies); a row whose body is missing there raises "<name>() is not available yet".
void Function_Data_Structures_Init(const std::vector<BuiltinFunction>& bodies = {});
