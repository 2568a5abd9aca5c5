// The registration of the instance, collision, place, distance and geometry members of the game
// family of built-ins. The family interleaves them with the motion, path and room members, so each
// function registers one run of consecutive names, in the family's order.
#pragma once

// place_free 2, place_empty 2, place_meeting 3, place_snapped 2.
void Instance_InitPlaceFunctions();
// distance_to_point 2, distance_to_object 1.
void Instance_InitDistanceFunctions();
// collision_point 5 ... collision_line_list 9, instance_find 2 ... instance_activate_region 5: the
// collision queries, instance commands and activation.
void Instance_InitFunctions();
// point_in_rectangle 6, point_in_triangle 8, point_in_circle 5, rectangle_in_rectangle 8,
// rectangle_in_triangle 10, rectangle_in_circle 7.
void Instance_InitGeometryFunctions();
