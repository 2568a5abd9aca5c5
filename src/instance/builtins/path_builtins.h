// Registers the path built-ins, in this order: path_exists 1, path_get_name 1, path_get_length 1,
// path_get_kind 1, path_get_closed 1, path_get_precision 1, path_get_number 1, path_get_point_x 2,
// path_get_point_y 2, path_get_point_speed 2, path_get_x 2, path_get_y 2, path_get_speed 2,
// path_set_kind 2, path_set_closed 2, path_set_precision 2, path_add 0, path_duplicate 1,
// path_assign 2, path_append 2, path_delete 1, path_add_point 4, path_insert_point 5,
// path_change_point 5, path_delete_point 2, path_clear_points 1, path_reverse 1, path_mirror 1,
// path_flip 1, path_rotate 2, path_rescale 3, path_shift 3.
//
// The first argument of each but path_add is the path id. For a missing path the getters answer -1
// (path_exists and path_get_closed false, path_get_name "<undefined>") and the setters and edits do
// nothing; path_duplicate raises "Trying to duplicate non-existing path." (result 0), path_delete
// "Trying to delete non-existing path." (result false), path_append "Appending to non-existing path."
// or, for a missing source, "Appending a non-existing path.", and a failed path_assign "Error
// assigning a path.".
#pragma once

void Path_InitFunctions();
