// Saving a range of a buffer as a file and loading a file into a buffer, through the save area.
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_copy.h"
#include "io/buffer/buffer_range.h"
#include "storage/load_save.h"

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"

#include <cstring>

// Writes a range of the used bytes to a save file and copies a file's bytes back in; Save cuts the
// range beforehand, while Load leaves growing or wrapping to IBuffer_CopyBlock, chosen by the
// buffer's kind.
bool IBuffer::Save(const char* name, int32_t offset, int32_t count) {
    const BufferRange range = Buffer_UsedRange(*this, offset, count);
    const uint8_t* bytes = range.size > 0 ? data + range.offset : nullptr;
    return LoadSave_WriteSaveFile(name, bytes, static_cast<uint32_t>(range.size));
}

bool IBuffer::Load(const char* name, int32_t fileOffset, int32_t count, int32_t bufferOffset) {
    if (name == nullptr || std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0)
        return false;
    uint32_t length = 0;
    MemoryManagerPtr<uint8_t> file;
    // The save area is asked first, so a saved file hides a bundled one of the same name.
    if (LoadSave_SaveFileExists(name))
        file.reset(LoadSave_ReadSaveFile(name, &length));
    else if (LoadSave_BundleFileExists(name))
        file.reset(LoadSave_ReadBundleFile(name, &length));
    if (file == nullptr) return false;
    const int64_t end = IBuffer_CopyBlock(this, file.get(), length, fileOffset, count, bufferOffset,
                                          kind == buffer_grow, kind == buffer_wrap, false);
    // An empty file counts as loaded, whatever end the copy gave.
    return length == 0 || !IBuffer_CopyFoundNoRoom(*this, end);
}
