// The animated GIF built-ins: gif_open starts a GIF in memory, gif_add_surface appends a surface as a
// frame (reduced to 256 colours by the fixed palette at quality 0, else by the quantiser), gif_save and
// gif_save_buffer finish it into a save-area file or a buffer that then belongs to the script.
//
// Open GIFs live in a table indexed by GIF id (freed ids are reused), each writing into a grow buffer of
// the buffer table. Answers: gif_open the id, or -1 when the GIF cannot be opened or its size lies outside
// 1..16384; gif_add_surface 0 once a frame has been tried, -1 for an unknown id, a missing surface, a
// surface whose format is not RGBA8 ("gif_add_surface - can't add surface with format %s, must be %s\n"
// on the debug console) or a frame that cannot be made; gif_save 0, or -1 for an unknown id or when the
// file cannot be written; gif_save_buffer the buffer id or -1. Script errors: "gif_open: must specify
// dimensions for gif", and "Gif too small" for a quantised frame of fewer than 503 pixels. Main thread only.
#pragma once

void Gif_InitFunctions();
// Releases every open GIF with its buffer (shut-down, tests).
void Gif_FreeAll();
