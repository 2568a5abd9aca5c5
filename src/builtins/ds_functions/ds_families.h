// The registration blocks of the ds family, one per container kind, which Function_Data_Structures_Init
// calls in registration order: stacks, queues, lists, maps, priority queues, grids.
#pragma once

#include "runtime/registries/code_function.h"

#include <vector>

void DS_AddStackFunctions();
void DS_AddQueueFunctions();
void DS_AddListFunctions();
// The secure map rows come after ds_map_read, with their bodies taken by name from bodies.
void DS_AddMapFunctions(const std::vector<BuiltinFunction>& bodies);
void DS_AddPriorityFunctions();
void DS_AddGridFunctions();
