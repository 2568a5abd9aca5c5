// The ds_grid built-ins: the script interface to CDS_Grid. Main thread only, no lock.
#pragma once

#include <cstdint>

struct RValue;
class QXObjectBase;

// The fast forms of ds_grid_get and ds_grid_set that release mode installs: no message for a grid id
// that is not live or a cell outside the grid (the get then answers undefined, the set stores nothing).
void DS_GridGetFast(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args);
void DS_GridSetFast(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args);

// Points the built-ins ds_grid_set and ds_grid_get at their validating forms (validate non-zero, as
// registered) or at the fast forms, and turns the grid's mixed-kinds warnings on or off with them.
void DS_UseReleaseGridAccessors(uint8_t validate);

// The region, disk and grid-region forms of set, add and multiply, in registration order
// (ds_grid_set_region .. ds_grid_multiply_grid_region).
void DS_AddGridAreaFunctions();
// The statistics and searches, in registration order (ds_grid_get_sum .. ds_grid_value_disk_y).
void DS_AddGridStatisticFunctions();
