// Registration of the font and text built-ins (the bodies of names that the graphics and resource blocks
// list).
#pragma once

// font_add and the other font_* built-ins.
void Font_InitFunctions();
// draw_text and its forms, draw_set_font and the alignments, string_width and string_height.
void Text_InitFunctions();
