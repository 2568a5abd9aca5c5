// The system's font folders: a font file found by name, as the fonts folder of a desktop system holds
// them. The folders are searched in order, each with its sub-folders: $XDG_DATA_HOME/fonts (or
// ~/.local/share/fonts), ~/.fonts, /usr/local/share/fonts, /usr/share/fonts.
#pragma once

#include <string>

// The path of the first ordinary file named name, else of one named name + ".ttf". A name that is empty,
// longer than a file name can be, or holds a folder separator ('/' or '\') or "..", names nothing (false).
// Memory the heap refuses leaves as std::bad_alloc.
bool PlatformFonts_Find(const char* name, std::string* path);
