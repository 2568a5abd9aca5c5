// The ds family of built-ins: ds_set_precision and ds_exists, which the other ds_* built-ins follow in
// registration order.
#pragma once

void Function_Data_Structures_Init();
