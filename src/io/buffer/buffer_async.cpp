/*
 * Turns a list of entries into one queued request, does its file work in a later step and reports
 * the outcome as a map. BufferAsync_StartRequest checks the list and hands it to a request object,
 * BufferAsync_Process walks it and lowers fileStatus on a failure, and BufferAsync_MakeResult
 * gives back the buffer holds and builds the map. The list has one owner at a time, the caller or
 * the request. Loads find their buffer by id and serial, not by a kept pointer.
 */
#include "io/buffer/buffer_async.h"

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "builtins/ds/ds_map.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_copy.h"
#include "io/buffer/buffer_table.h"
#include "runtime/values/code_error.h"
#include "runtime/values/compiled_code.h"
#include "storage/load_save.h"
#include "storage/save_path.h"

#include <cctype>
#include <cstring>
#include <new>
#include <string>

BufferAsyncPending g_BufferAsyncPending;

namespace {

constexpr int32_t kSaveLoadEvent = 72;

// Names and bytes belong to the memory manager while the entry itself comes from new, so they are
// freed differently. Holds on buffers are not touched here; for loads ReleaseBuffer has to run
// first, while the entries still exist.
void FreeEntries(BufferAsyncEntry* entry) {
    while (entry != nullptr) {
        BufferAsyncEntry* next = entry->next;
        MemoryManager_Free(entry->fileName);
        MemoryManager_Free(entry->data);
        delete entry;
        entry = next;
    }
}

// The entry's buffer, when its id still names the buffer the load was requested for.
IBuffer* EntryBuffer(const BufferAsyncEntry& entry) {
    IBuffer* buffer = Buffer_GetFromIndex(entry.bufferId);
    return buffer != nullptr && buffer->serial == entry.bufferSerial ? buffer : nullptr;
}

// Gives back the hold that a pending load has on its buffer, reporting inconsistencies.
void ReleaseBuffer(const BufferAsyncEntry& entry) {
    int32_t highest = 0, capacity = 0;
    Buffer_Count(&highest, &capacity);
    // Checked apart from the lookup below so that an id outside the table and a buffer that is
    // gone give different messages.
    if (entry.bufferId < 0 || entry.bufferId >= capacity) {
        DebugConsole().Output("Attempting to dec buffer ref count on buffer with invalid index %d\n",
                              entry.bufferId);
        return;
    }
    IBuffer* buffer = EntryBuffer(entry);
    if (buffer == nullptr) {
        DebugConsole().Output("Attempting to dec buffer ref count on buffer that doesn't exist index: %d\n",
                              entry.bufferId);
        return;
    }
    Buffer_EndLoad(buffer);
}

// Names of one or two characters count as relative, and a drive needs a slash after its colon:
// "C:/a" is absolute, "C:a" is not.
bool IsAbsoluteName(const char* name) {
    if (std::strlen(name) <= 2) return false;
    // isalpha is undefined for negative values, which a plain char can hold, hence the cast.
    const bool drive = std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':' &&
                       (name[2] == '\\' || name[2] == '/');
    return drive || name[0] == '\\' || name[0] == '/' || std::strncmp(name, "\\\\?\\", 4) == 0;
}

std::string EntryPath(const std::string& folder, const char* name) {
    // With folder "default", "a.sav" becomes "default/a.sav".
    if (IsAbsoluteName(name) || folder.empty()) return name;
    return folder + "/" + name;
}

// The file of name from the save area when it is there, else from the game's folder.
uint8_t* ReadEitherRoot(const char* name, uint32_t* length, bool* inSaveArea) {
    *inSaveArea = LoadSave_SaveFileExists(name);
    return *inSaveArea ? LoadSave_ReadSaveFile(name, length) : LoadSave_ReadBundleFile(name, length);
}

void LoadEntry(ASYNC_SAVE_LOAD_REQ_CONTEXT& request, const BufferAsyncEntry& entry) {
    uint32_t length = 0;
    bool inSaveArea = false;
    const std::string path = EntryPath(request.groupName, entry.fileName);
    MemoryManagerPtr<uint8_t> file(ReadEitherRoot(path.c_str(), &length, &inSaveArea));
    // The bare name is tried only when the first path was absent from the save area. A save file
    // that exists but could not be read fails the load instead of being replaced by another file.
    if (file == nullptr && !inSaveArea) file.reset(ReadEitherRoot(entry.fileName, &length, &inSaveArea));
    if (file == nullptr) {
        request.fileStatus = 0;
        return;
    }
    // Bytes the buffer cannot take (a grow buffer that a reader holds, or whose growth memory refused)
    // make the load a failed one.
    IBuffer* buffer = EntryBuffer(entry);
    // A buffer that is gone or an empty file leaves fileStatus as it was. With size 4 and offset
    // 8, a grow buffer of 6 bytes grows to 12; other kinds take what fits before their end.
    if (buffer != nullptr && length > 0 &&
        IBuffer_CopyBlock(buffer, file.get(), length, 0, entry.size, entry.offset, true, false, false) < 0)
        request.fileStatus = 0;
}

} // namespace

ASYNC_SAVE_LOAD_REQ_CONTEXT::ASYNC_SAVE_LOAD_REQ_CONTEXT(BufferAsyncEntry* requestEntries, char* group,
                                                         bool isSave, bool isFromGroupEnd)
    : HTTP_REQ_CONTEXT(nullptr, 0, BufferAsync_MakeResult, nullptr, nullptr, false), entries(requestEntries),
      groupName(group), save(isSave), fromGroupEnd(isFromGroupEnd) {
    work = BufferAsync_Process;
    queueOwned = true;
}

// Frees memory only; the holds of a load are given back in BufferAsync_MakeResult.
ASYNC_SAVE_LOAD_REQ_CONTEXT::~ASYNC_SAVE_LOAD_REQ_CONTEXT() {
    FreeEntries(entries);
    MemoryManager_Free(groupName);
}

int32_t BufferAsync_StartRequest(bool save, BufferAsyncEntry** entries, const char* groupName,
                                 bool fromGroupEnd) {
    if (!save) {
        int32_t count = 0;
        for (const BufferAsyncEntry* entry = *entries; entry != nullptr; entry = entry->next)
            ++count;
        // The count is part of the condition, so a single load skips the check and may come from
        // the game's folder.
        for (const BufferAsyncEntry* entry = *entries; count > 1 && entry != nullptr; entry = entry->next) {
            DebugConsole().Output("LOAD: checking file %s\n", entry->fileName);
            if (!LoadSave_BundleFileExists(entry->fileName)) continue;
            DebugConsole().Output("LOAD: numFiles %d, numBundleFiles %d\n", count, 1);
            // The list is dropped and the caller's pointer cleared before raising, so the caller
            // is not left with freed entries if the raise does not return here.
            BufferAsync_DropEntries(*entries, false);
            *entries = nullptr;
            Code_RaiseErrorText("Do not mix buffer loads from bundle and savedata in one group.");
            return -1;
        }
        DebugConsole().Output("LOAD: numFiles %d, numBundleFiles %d\n", count, 0);
    }
    // Nothing may raise once the request is queued, so its name is copied first; a copy that memory
    // refuses unraised refuses the request as one that raised would be, the entries left to the caller.
    MemoryManagerPtr<char> name(VM_StrDup(groupName));
    if (name == nullptr) return -1;
    // The name is released only after construction: if new throws, the copy is still freed and the
    // entries still belong to the caller.
    const int32_t id = (new ASYNC_SAVE_LOAD_REQ_CONTEXT(*entries, name.get(), save, fromGroupEnd))->id;
    name.release();
    *entries = nullptr;
    return id;
}

void BufferAsync_DropEntries(BufferAsyncEntry* entries, bool save) {
    // Holds go first, since ReleaseBuffer reads the id and serial from entries that FreeEntries
    // deletes.
    if (!save)
        for (const BufferAsyncEntry* entry = entries; entry != nullptr; entry = entry->next)
            ReleaseBuffer(*entry);
    FreeEntries(entries);
}

void BufferAsync_Process(HTTP_REQ_CONTEXT* entry) {
    auto& request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT&>(*entry);
    // Keeps a second call from repeating the file work.
    if (request.state == ASYNC_STATE_FINISHED) return;
    if (request.save) {
        char folder[1024];
        LoadSave_MakeSavePath(folder, sizeof folder, request.groupName);
        // A failed file does not stop the walk: if the second of three fails, the third is still
        // written and the status is 0.
        for (const BufferAsyncEntry* file = request.entries; file != nullptr; file = file->next) {
            const std::string path = EntryPath(folder, file->fileName);
            if (!LoadSave_WriteSaveFile(path.c_str(), file->data, static_cast<uint32_t>(file->size)))
                request.fileStatus = 0;
        }
    } else {
        for (const BufferAsyncEntry* file = request.entries; file != nullptr; file = file->next)
            LoadEntry(request, *file);
    }
    // Set after failures too; the outcome is carried by fileStatus alone.
    request.state = ASYNC_STATE_FINISHED;
}

// Gives back one hold per load entry, so two loads into one buffer release two. It must run once
// per request, as another run would release them again.
int32_t BufferAsync_MakeResult(HTTP_REQ_CONTEXT* entry, void*, int32_t* asyncMap) {
    const auto& request = static_cast<const ASYNC_SAVE_LOAD_REQ_CONTEXT&>(*entry);
    if (!request.save)
        for (const BufferAsyncEntry* file = request.entries; file != nullptr; file = file->next)
            ReleaseBuffer(*file);
    *asyncMap = DsMap_CreateFromPairs(3, "id", static_cast<double>(request.id), nullptr, "status",
                                      static_cast<double>(request.fileStatus), nullptr, "error",
                                      static_cast<double>(request.error), nullptr);
    return kSaveLoadEvent;
}
