/*
 * Implements script file handles on top of an in-memory buffer. LoadSave_fopen fills the buffer
 * from storage or starts it empty, the transfer functions move its position, and LoadSave_fclose
 * decides from the flags write, loaded and written whether the content goes back to storage. Until
 * LoadSave_fclose runs, nothing written reaches the file. Apart from LoadSave_fopen and
 * LoadSave_fclose, the functions expect a handle that is not null.
 */
#include "io/file/load_save_file.h"

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "io/buffer/buffer.h"
#include "runtime/values/compiled_code.h"
#include "storage/load_save.h"

#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Tests fixed byte values, so the result does not depend on the locale.
bool IsWhiteSpace(uint8_t byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r';
}

} // namespace

void LoadSaveUnopenedFile::operator()(LoadSaveFile* file) const {
    MemoryManager_Free(file->fileName);
    delete file->buffer;
    delete file;
}

LoadSaveFile* LoadSave_fopen(const char* path, const char* mode) {
    // A refused name maps to the empty path: no handle, rather than one whose writes go nowhere.
    if (path == nullptr || *path == '\0' || mode == nullptr) return nullptr;
    const bool text = std::strchr(mode, 't') != nullptr;
    const bool append = std::strchr(mode, 'a') != nullptr;
    const bool read = append || std::strchr(mode, 'r') != nullptr;
    const bool write = append || std::strchr(mode, 'w') != nullptr || std::strchr(mode, '+') != nullptr;
    // A refusal of memory on the way frees what was made.
    LoadSaveFilePtr file;
    // A mode with 'w' but neither 'r' nor 'a' skips loading, so its handle starts empty and
    // replaces the old file at closing.
    if (read) {
        uint32_t size = 0;
        MemoryManagerPtr<uint8_t> bytes(LoadSave_ReadBundleFile(path, &size));
        if (bytes == nullptr) bytes.reset(LoadSave_ReadSaveFile(path, &size));
        if (bytes != nullptr && size <= INT32_MAX) {
            file.reset(new LoadSaveFile());
            // The buffer takes over the loaded block. The release comes only after construction,
            // so a constructor that throws still leaves the block to be freed by its first owner.
            file->buffer = new Buffer_Standard(bytes.get(), static_cast<int32_t>(size), buffer_grow, 1, true);
            const uint8_t* held = bytes.release();
            file->loaded = true;
            // Only the position moves past the mark; its bytes stay in the buffer. A file of
            // exactly these 3 bytes opens at its end.
            if (text && size > 2 && std::memcmp(held, "\xEF\xBB\xBF", 3) == 0) file->buffer->position = 3;
        } else {
            // A file that is there but cannot be held (too big for a buffer, or memory refused) is not
            // opened: a writing handle would start empty and its close would cut the file down.
            if (bytes != nullptr || LoadSave_BundleFileExists(path) || LoadSave_SaveFileExists(path)) return nullptr;
        }
    }
    if (write) {
        // Reached with no handle by a plain 'w', and by "r+" or 'a' when the file does not exist:
        // these create it.
        if (file == nullptr) {
            file.reset(new LoadSaveFile());
            file->buffer = new Buffer_Standard();
        } else if (append) {
            file->buffer->Seek(2, 0);
        }
        file->buffer->RaiseUsed(file->buffer->position);
        // The close saves to this name: a handle without it would save nothing and answer success.
        file->fileName = VM_StrDup(path);
        if (file->fileName == nullptr) return nullptr;
        file->write = 1;
    }
    if (file != nullptr) file->text = text;
    return file.release();
}

LoadSaveFile* LoadSave_OpenFromMemory(const void* bytes, int32_t length) {
    LoadSaveFilePtr file(new LoadSaveFile());
    file->buffer = new Buffer_Standard(length, buffer_grow, 1);
    if (file->buffer->WriteBytes(bytes, 1, length) < length) return nullptr;
    // The copy left the position behind the last byte; reading has to start at the first.
    file->buffer->position = 0;
    return file.release();
}

bool LoadSave_fclose(LoadSaveFile* file) {
    if (file == nullptr) return true;
    bool saved = true;
    // A handle that was not loaded is saved even without a write, so opening with "w" and closing
    // at once leaves an empty file. The handle is freed below whether or not the save worked, so a
    // false answer cannot be retried with it.
    if (file->write != 0 && file->fileName != nullptr && (!file->loaded || file->written))
        saved = file->buffer->Save(file->fileName, 0, file->buffer->usedSize);
    MemoryManager_Free(file->fileName);
    delete file->buffer;
    delete file;
    return saved;
}

int32_t LoadSave_fread(void* destination, int32_t size, int32_t count, LoadSaveFile* file) {
    return file->buffer->ReadBytes(destination, size, count);
}

int32_t LoadSave_fwrite(const void* source, int32_t size, int32_t count, LoadSaveFile* file) {
    const int32_t written = file->buffer->WriteBytes(source, size, count);
    // A transfer of no bytes does not count as a change, so a loaded file stays unsaved after it.
    if (written > 0) file->written = true;
    return written;
}

int32_t LoadSave_fseek(LoadSaveFile* file, int32_t offset, int32_t origin) {
    if (origin < 0 || origin > 2) return file->buffer->position;
    return file->buffer->Seek(origin, offset);
}

int32_t LoadSave_ftell(const LoadSaveFile* file) {
    return file->buffer->position;
}

bool LoadSave_feof(const LoadSaveFile* file) {
    return file->buffer->position >= file->buffer->size;
}

// A stored 0xFF byte gives the same answer as the end; LoadSave_feof, asked before the read, tells
// them apart.
int32_t LoadSave_fgetc(LoadSaveFile* file) {
    IBuffer& buffer = *file->buffer;
    if (buffer.position >= 0 && buffer.position < buffer.size) return buffer.data[buffer.position++];
    buffer.Seek(1, 1);
    return 0xFF;
}

// The end counts as a line end, so a loop that reads up to the line end also stops on a last line
// without a line feed.
bool LoadSave_feoln(const LoadSaveFile* file) {
    const IBuffer& buffer = *file->buffer;
    if (buffer.position < 0 || buffer.position >= buffer.size) return true;
    const uint8_t byte = buffer.data[buffer.position];
    return byte == '\r' || byte == '\n';
}

// White space includes line feeds, so the search for a number crosses lines, and the skipped space
// stays consumed even when no number follows. For " +5.5 x" at position 0, the space is skipped,
// "5.5" is parsed after the sign, 4 is answered and the position ends at 5.
int32_t LoadSave_freadReal(LoadSaveFile* file, double* value) {
    IBuffer& buffer = *file->buffer;
    *value = 0;
    while (buffer.position >= 0 && buffer.position < buffer.size &&
           IsWhiteSpace(buffer.data[buffer.position]))
        ++buffer.position;
    if (buffer.position < 0 || buffer.position >= buffer.size) return 0;
    const char* start = reinterpret_cast<const char*>(buffer.data + buffer.position);
    const char* end = reinterpret_cast<const char*>(buffer.data + buffer.size);
    // from_chars reads no leading '+'; the number starts after it.
    const char* digits = start + (*start == '+' && start + 1 < end && *(start + 1) != '-' ? 1 : 0);
    double parsed = 0;
    const std::from_chars_result read = std::from_chars(digits, end, parsed);
    // Tests the pointer, not the error code: an out-of-range number such as 1e999 was still
    // matched and must be consumed.
    if (read.ptr == digits) return 0;
    // Out of range: the conversion's infinity or zero, as strtod gives them.
    *value = read.ec == std::errc() ? parsed : std::strtod(std::string(digits, read.ptr).c_str(), nullptr);
    // Counted from start, not digits, so a skipped '+' is included.
    const auto consumed = static_cast<int32_t>(read.ptr - start);
    buffer.position += consumed;
    return consumed;
}

// "a\nb" goes out as 4 bytes, and the answer counts the added carriage return; "a\r\n" stays at 3.
int32_t LoadSave_fputs(LoadSaveFile* file, const char* text) {
    std::string out;
    for (const char* at = text; *at != '\0'; ++at) {
        // The test for the first character keeps at[-1] inside the text. A carriage return that
        // ended an earlier call is therefore not seen.
        if (*at == '\n' && (at == text || at[-1] != '\r')) out += '\r';
        out += *at;
    }
    return LoadSave_fwrite(out.data(), 1, static_cast<int32_t>(out.size()), file);
}
