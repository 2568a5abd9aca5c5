// Extracting a zip archive into a folder (the command behind zip_unzip).
#pragma once

#include <cstddef>
#include <cstdint>

// Extracts every entry of the archive into folder ("<folder>/<entry name>", parent folders created)
// and answers the number of entries, or 0 when the archive cannot be opened ("Unable to open <path>
// for decompression" on the debug console). The first nameSlots entries' paths also go into the slots
// of names (slotSize bytes each, cut to slotSize - 1 characters). Entries are copied in pieces, never
// read whole. An entry whose name leaves the folder (a ".." part, an absolute path, a drive) is not
// written ("UNZIP: refused entry <name>"), nor is one of size 0; an entry that cannot be written is
// skipped ("UNZIP: Failed to write compressed file entry :o"), one that ends before its stated size
// is kept as far as it goes ("read underflow detected" on standard output); all of them are counted.
int32_t Command_UnzipFile(const char* archive, const char* folder, int32_t nameSlots, size_t slotSize,
                          char* names);
