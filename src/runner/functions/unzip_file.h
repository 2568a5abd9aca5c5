// Extracting a zip archive into a folder (the command behind zip_unzip).
#pragma once

#include <cstddef>
#include <cstdint>

// How much an archive may write. An archive of a few bytes can expand to gigabytes, so extraction
// stops at whichever bound is passed first.
struct UnzipLimits {
    uint64_t totalBytes; // all entries of one archive together
    uint64_t ratio;      // an entry's bytes for each of its compressed bytes...
    uint64_t ratioFloor; // ...unless it stays within this many bytes
};
inline constexpr UnzipLimits kUnzipLimits{512ull << 20, 200, 1ull << 20};

// Extracts every entry of the archive into folder ("<folder>/<entry name>", parent folders created)
// and answers the number of entries, or 0 when the archive cannot be opened ("Unable to open <path>
// for decompression" on the debug console). The first nameSlots entries' paths also go into the slots
// of names (slotSize bytes each, cut to slotSize - 1 characters). Entries are copied in pieces, never
// read whole, each to a temporary file put in place when it is complete. An entry whose name leaves
// the folder (a ".." part, an absolute path, a drive) is not written ("UNZIP: refused entry <name>"),
// nor is one of size 0; an entry that cannot be written is skipped ("UNZIP: Failed to write compressed
// file entry :o"), one that ends before its stated size is kept as far as it goes ("read underflow
// detected" on standard output); all of them are counted. An entry that passes the limits, by its
// stated size or by the bytes it actually gives, ends the extraction: nothing of it is kept (the
// entries before it stay), "UNZIP: <name> extracts past the limit of <n> bytes" goes to the debug
// console, and the answer is 0.
[[nodiscard]] int32_t Command_UnzipFile(const char* archive, const char* folder, int32_t nameSlots, size_t slotSize,
                          char* names);
int32_t Command_UnzipFileWithin(const char* archive, const char* folder, int32_t nameSlots, size_t slotSize,
                                char* names, const UnzipLimits& limits);
