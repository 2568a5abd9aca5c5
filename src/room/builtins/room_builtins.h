// Registers the room built-ins that inspect and change room templates (room_exists, room_get_name,
// room_set_width, room_set_height, room_set_caption, room_set_persistent, room_set_background_color,
// room_set_background_colour, room_set_viewport, room_get_viewport, room_set_view_enabled, room_add,
// room_duplicate, room_assign, room_instance_add, room_instance_clear, room_get_camera,
// room_set_camera), in that order. A template change shows the next time a run-time state is made
// from it. An absent room or a view outside 0..7 makes a setter do nothing and a getter answer its
// default; only room_assign raises an error.
#pragma once

void Room_InitFunctions();
