// Registration of the font and text built-ins (the bodies of names that the graphics and resource blocks
// list).
#pragma once

// font_add, font_delete and the queries of the resource block.
void Font_InitFunctions();
// The font built-ins of the graphics block: texture, uvs, glyph information and the SDF settings.
void FontGraphics_InitFunctions();
// draw_text and its forms, draw_set_font and the alignments, string_width and string_height.
void Text_InitFunctions();
