/*
 * Unpacks a zip archive into a folder with libzip, under limits on how much it may write. Each
 * entry passes a name check, then a check of its stated size, and is then copied in pieces while
 * the bytes received are counted again. One running total links the entries, so what earlier ones
 * wrote reduces what later ones may. A failed entry is passed over, but one that breaks a limit
 * ends the whole run.
 */
#include "runner/functions/unzip_file.h"

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "storage/load_save.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kPathSize = 1024;
constexpr size_t kPieceSize = 64 * 1024;

// Whether an entry name stays inside the folder: relative, without a drive, no part "..".
bool StaysInside(const char* name) {
    if (name == nullptr || *name == '\0' || *name == '/' || *name == '\\') return false;
    // Refuses a colon at any place in the name, not just after a drive letter.
    if (std::strchr(name, ':') != nullptr) return false;
    const char* part = name;
    for (;;) {
        const size_t length = std::strcspn(part, "/\\");
        // Compares whole parts: "a/../b" yields "a", then "..", and is refused, while "a/..b"
        // passes because its second part has three characters.
        if (length == 2 && part[0] == '.' && part[1] == '.') return false;
        if (part[length] == '\0') return true;
        part += length + 1;
    }
}

// Opens the archive through the save area (so a link there is not followed out of it).
zip_t* OpenArchive(const char* path) {
    std::FILE* file = path != nullptr ? LoadSave_fopenUTF8(path, "rb") : nullptr;
    if (file == nullptr) return nullptr;
    zip_error_t error;
    zip_error_init(&error);
    // 0 and -1 take the file from its start to its end. From here on the source owns the file;
    // only when its creation fails is the file still ours to close.
    zip_source_t* source = zip_source_filep_create(file, 0, -1, &error);
    zip_t* zip = nullptr;
    if (source == nullptr) {
        std::fclose(file);
    } else {
        zip = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (zip == nullptr) zip_source_free(source); // closes the file
    }
    zip_error_fini(&error);
    return zip;
}

enum class Copied { Written, Failed, TooLarge };

// Copies the open entry into the file at path in pieces; stops as soon as the entry passes bound
// bytes or the archive's remaining allowance (*total counts what the archive has written).
Copied CopyEntry(zip_file_t* entry, zip_uint64_t size, const char* path, uint64_t bound, uint64_t allowance,
                 uint64_t* total) {
    LoadSaveWriter writer(path);
    if (!writer.Good()) return Copied::Failed;
    auto* piece = static_cast<char*>(MemoryManager_Alloc(kPieceSize, __FILE__, __LINE__, false));
    bool written = piece != nullptr;
    bool tooLarge = false;
    zip_uint64_t done = 0;
    while (written && done < size) {
        const zip_int64_t got = zip_fread(entry, piece, kPieceSize);
        if (got <= 0) break;
        done += static_cast<zip_uint64_t>(got);
        // Counts the bytes actually received, before they are written, because an entry can give
        // more than its stated size.
        if (done > bound || done > allowance) {
            tooLarge = true;
            break;
        }
        written = writer.Write(piece, static_cast<uint64_t>(got));
    }
    MemoryManager_Free(piece);
    // Leaves without Commit, so the temporary file never takes the place of the target.
    if (tooLarge) return Copied::TooLarge;
    if (written && done < size) std::printf("read underflow detected\n");
    if (!written || !writer.Commit()) return Copied::Failed;
    *total += done;
    return Copied::Written;
}

} // namespace

int32_t Command_UnzipFile(const char* archive, const char* folder, int32_t nameSlots, size_t slotSize,
                          char* names) {
    return Command_UnzipFileWithin(archive, folder, nameSlots, slotSize, names, kUnzipLimits);
}

int32_t Command_UnzipFileWithin(const char* archive, const char* folder, int32_t nameSlots, size_t slotSize,
                                char* names, const UnzipLimits& limits) {
    zip_t* zip = OpenArchive(archive);
    if (zip == nullptr) {
        DebugConsole().Output("Unable to open %s for decompression\n", archive != nullptr ? archive : "");
        return 0;
    }
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    uint64_t total = 0;
    bool refused = false;
    for (zip_int64_t i = 0; i < count && !refused; ++i) {
        const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(i), 0);
        if (name == nullptr) continue;
        // The slot number is the entry's index in the archive, so an entry without a readable name
        // leaves its slot untouched instead of moving the later ones up.
        if (i < nameSlots && names != nullptr && slotSize > 0)
            std::snprintf(names + static_cast<size_t>(i) * slotSize, slotSize, "%s/%s", folder, name);
        zip_stat_t stat;
        // Directory entries hold no data and leave here too.
        if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat) != 0 || stat.size == 0) continue;
        if (!StaysInside(name)) {
            DebugConsole().Output("UNZIP: refused entry %s\n", name);
            continue;
        }
        // An unknown compressed size counts as 0, which leaves the entry only the fixed floor.
        const uint64_t compressed = (stat.valid & ZIP_STAT_COMP_SIZE) != 0 ? stat.comp_size : 0;
        // Divides first because the product could overflow; the maximum with 1 keeps a ratio of 0
        // from dividing by zero.
        const uint64_t byRatio = compressed > UINT64_MAX / std::max<uint64_t>(limits.ratio, 1)
                                     ? UINT64_MAX
                                     : compressed * limits.ratio;
        // With the default limits, 1000 compressed bytes give 200000, so the floor of 1048576
        // applies; 10000 give 2000000, which is then the bound.
        const uint64_t bound = std::max(limits.ratioFloor, byRatio);
        // Cannot wrap below zero: CopyEntry adds to total only what stayed within the allowance it
        // was given.
        const uint64_t allowance = limits.totalBytes - total;
        Copied copied = Copied::TooLarge;
        if (stat.size <= bound && stat.size <= allowance) {
            char path[kPathSize];
            const int length = std::snprintf(path, sizeof path, "%s/%s", folder, name);
            zip_file_t* entry = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
            // snprintf answers the length it needed, so 1023 fits and 1024 means the path was cut
            // and would name another file.
            const bool fits = length > 0 && static_cast<size_t>(length) < sizeof path;
            copied = entry != nullptr && fits ? CopyEntry(entry, stat.size, path, bound, allowance, &total)
                                              : Copied::Failed;
            if (entry != nullptr) zip_fclose(entry);
        }
        if (copied == Copied::Failed) DebugConsole().Output("UNZIP: Failed to write compressed file entry :o");
        if (copied == Copied::TooLarge) {
            DebugConsole().Output("UNZIP: %s extracts past the limit of %llu bytes\n", name,
                                  static_cast<unsigned long long>(std::min(bound, allowance)));
            refused = true;
        }
    }
    zip_close(zip);
    // The count covers skipped and failed entries as well, so it does not tell how many files were
    // written.
    return refused ? 0 : static_cast<int32_t>(count);
}
