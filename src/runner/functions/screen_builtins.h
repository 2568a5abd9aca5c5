// The built-ins that read the drawn frame: draw_getpixel, draw_getpixel_ext, screen_save and
// screen_save_part. Screenshots are PNG files written only through the save-area mapping: a name that
// maps outside the save area is refused and nothing is written.
#pragma once

void Screen_InitFunctions();
