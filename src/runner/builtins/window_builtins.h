// The window built-ins: caption, position, size, full screen, colour, cursor, size limits, the mouse in
// the window and through the views, and the displays' rectangles.
#pragma once

// Registers the family, in this order: window_center 0, window_get_caption 0, window_set_caption 1,
// window_get_color 0, window_get_colour 0, window_set_color 1, window_set_colour 1, window_get_cursor 0,
// window_set_cursor 1, window_get_fullscreen 0, window_set_fullscreen 1, window_get_visible 0,
// window_get_x 0, window_get_y 0, window_get_width 0, window_get_height 0, window_set_position 2,
// window_set_size 2, window_set_rectangle 4, window_set_min_width 1, window_set_max_width 1,
// window_set_min_height 1, window_set_max_height 1, window_mouse_get_x 0, window_mouse_get_y 0,
// window_mouse_set 2, window_views_mouse_get_x 0, window_views_mouse_get_y 0,
// window_view_mouse_get_x 1, window_view_mouse_get_y 1, window_get_visible_rects 4, window_set_visible 1,
// window_set_showborder 1, window_set_showicons 1, window_set_stayontop 1, window_set_sizeable 1,
// window_default 0, window_view_mouse_set 3, window_views_mouse_set 2.
//
// Getters answer numbers (window_get_caption a string, window_get_visible_rects an array); setters
// leave the result as it was. window_view_mouse_get_x/y of a view not drawn this frame answer the
// mouse's window position, and window_view_mouse_set takes the point of such a view as a window
// position. window_set_showicons changes nothing: the window system decides the title bar's buttons.
void Window_InitFunctions();
