// The registration blocks of the ds family, one per container kind, which Function_Data_Structures_Init
// calls in registration order: stacks, queues, lists, maps, priority queues, grids.
#pragma once

void DS_AddStackFunctions();
void DS_AddQueueFunctions();
void DS_AddListFunctions();
void DS_AddMapFunctions();
void DS_AddPriorityFunctions();
void DS_AddGridFunctions();
