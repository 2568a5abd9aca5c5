// The ds family of built-ins: ds_set_precision and ds_exists, then the built-ins of stacks, queues,
// lists, maps, priority queues and grids, in registration order.
#pragma once

void Function_Data_Structures_Init();
