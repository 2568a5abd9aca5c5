// The file dialog built-ins: get_open_filename, get_open_filename_ext, get_save_filename and
// get_save_filename_ext. Each shows a file chooser (io filter "description|pattern|..."), answers the
// chosen full path whole, or "" when cancelled, and clears the keyboard and mouse state. A file chosen
// to open becomes readable by the file built-ins, one chosen to save writable, also outside the save
// area (an exact-name entry of the sandbox's read or write list). Main thread only.
#pragma once

// Registers the four; the interaction family binds them by name.
void FileDialog_InitFunctions();
