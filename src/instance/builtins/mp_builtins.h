// The motion-planning built-ins of the game family, registered in this order: mp_linear_step 4,
// mp_linear_path 5, mp_linear_step_object 4, mp_linear_path_object 5, mp_potential_settings 4,
// mp_potential_step 4, mp_potential_path 6, mp_potential_step_object 4, mp_potential_path_object 6,
// mp_grid_create 6, mp_grid_destroy 1, mp_grid_clear_all 1, mp_grid_clear_cell 3,
// mp_grid_clear_rectangle 5, mp_grid_add_cell 3, mp_grid_get_cell 3, mp_grid_add_rectangle 5,
// mp_grid_add_instances 3, mp_grid_path 7, mp_grid_draw 1, mp_grid_to_ds_grid 2.
//
// The stepping forms move self (nothing for a self that is not an instance) and the path forms fill a
// path; both answer true or false. The forms without an object test against every instance (check all)
// or every solid one; the object forms against the object or instance given. A path id that is not a
// path raises "Trying to assign to a non-existing path." and leaves the result as it was.
// mp_grid_to_ds_grid raises "mp_grid_to_ds_grid() - wrong number of arguments" unless given two.
#pragma once

void MotionPlanning_InitFunctions();
