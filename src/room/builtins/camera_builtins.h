// Registers the 47 camera and view built-ins: camera_create ... camera_get_view_target (33), then
// view_get_camera ... view_get_surface_id and view_set_camera ... view_set_surface_id.
//
// Camera built-ins set their result to -1 first, test their argument count ("<name>() - wrong number of
// arguments"; camera_get_active, camera_get_default and camera_set_default test none) and do nothing
// more for an id without a camera; camera_set_default without an argument does nothing. View built-ins act on
// the current room's views as the view built-in variables do: an index of 8 or more (or negative) addresses
// view 0, values are taken to the nearest integer (visible: above 0.5), and without a current room or without
// the arguments they read, getters answer 0 and setters do nothing.
#pragma once

void Camera_InitFunctions();
