#include "runner/functions/unzip_file.h"

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "storage/load_save.h"

#include <zip.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kPathSize = 1024;
constexpr size_t kPieceSize = 64 * 1024;

// Whether an entry name stays inside the folder: relative, without a drive, no part "..".
bool StaysInside(const char* name) {
    if (name == nullptr || *name == '\0' || *name == '/' || *name == '\\') return false;
    if (std::strchr(name, ':') != nullptr) return false;
    const char* part = name;
    for (;;) {
        const size_t length = std::strcspn(part, "/\\");
        if (length == 2 && part[0] == '.' && part[1] == '.') return false;
        if (part[length] == '\0') return true;
        part += length + 1;
    }
}

// Copies the open entry into the file at path in pieces; false when the file cannot be written.
bool CopyEntry(zip_file_t* entry, zip_uint64_t size, const char* path) {
    LoadSave_CreateParentFolder(path);
    std::FILE* file = LoadSave_fopenUTF8(path, "wb");
    if (file == nullptr) return false;
    auto* piece = static_cast<char*>(MemoryManager_Alloc(kPieceSize, __FILE__, __LINE__, false));
    bool written = piece != nullptr;
    zip_uint64_t done = 0;
    while (written && done < size) {
        const zip_int64_t got = zip_fread(entry, piece, kPieceSize);
        if (got <= 0) break;
        written = std::fwrite(piece, 1, static_cast<size_t>(got), file) == static_cast<size_t>(got);
        done += static_cast<zip_uint64_t>(got);
    }
    MemoryManager_Free(piece);
    if (written && done < size) std::printf("read underflow detected\n");
    return std::fclose(file) == 0 && written;
}

} // namespace

int32_t Command_UnzipFile(const char* archive, const char* folder, int32_t nameSlots, size_t slotSize,
                          char* names) {
    int error = 0;
    zip_t* zip = archive != nullptr ? zip_open(archive, ZIP_RDONLY, &error) : nullptr;
    if (zip == nullptr) {
        DebugConsole().Output("Unable to open %s for decompression\n", archive != nullptr ? archive : "");
        return 0;
    }
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(i), 0);
        if (name == nullptr) continue;
        if (i < nameSlots && names != nullptr && slotSize > 0)
            std::snprintf(names + static_cast<size_t>(i) * slotSize, slotSize, "%s/%s", folder, name);
        zip_stat_t stat;
        if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat) != 0 || stat.size == 0) continue;
        if (!StaysInside(name)) {
            DebugConsole().Output("UNZIP: refused entry %s\n", name);
            continue;
        }
        char path[kPathSize];
        const int length = std::snprintf(path, sizeof path, "%s/%s", folder, name);
        zip_file_t* entry = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
        const bool fits = length > 0 && static_cast<size_t>(length) < sizeof path;
        if (entry == nullptr || !fits || !CopyEntry(entry, stat.size, path))
            DebugConsole().Output("UNZIP: Failed to write compressed file entry :o");
        if (entry != nullptr) zip_fclose(entry);
    }
    zip_close(zip);
    return static_cast<int32_t>(count);
}
