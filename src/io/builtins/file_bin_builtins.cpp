// Binary files: 31 slots (handles 1 to 31) of file handles opened for reading (mode 0), writing (1) or
// both (2). A file opened for writing reaches the disk when it is closed.
#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "io/async_queue.h"
#include "io/builtins/file_builtins.h"
#include "io/file/file_paths.h"
#include "io/file/file_slots.h"
#include "io/file/load_save_file.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/compiled_code.h"
#include "runtime/values/rvalue.h"
#include "storage/load_save.h"

namespace {

constexpr int32_t kSlots = kFileSlots;
using BinarySlot = BinaryFileSlot;
BinarySlot (&s_slots)[kSlots] = g_BinaryFileSlots;

// The open slot of a handle argument; null, with message raised, for any other handle.
BinarySlot* OpenSlot(int32_t handle, const char* message) {
    if (handle < 1 || handle >= kSlots || !s_slots[handle].inUse) {
        Code_RaiseErrorText(message);
        return nullptr;
    }
    return &s_slots[handle];
}

void Close(BinarySlot& slot) {
    // A save that fails keeps the old file whole; file_bin_close answers nothing of it.
    (void)LoadSave_fclose(slot.handle);
    MemoryManager_Free(slot.name);
    slot = BinarySlot{};
}

void CloseAll() {
    for (BinarySlot& slot : s_slots)
        if (slot.inUse) Close(slot);
}

void F_FileBinOpen(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, -1);
    const char* name = Arg_GetString(args, 0);
    // Any mode but 0 and 1 opens the file for both, and is kept as the mode it was opened in.
    const int32_t given = Arg_GetInt32(args, 1);
    const int32_t mode = given == 0 || given == 1 ? given : 2;
    int32_t handle = 1;
    while (handle < kSlots && s_slots[handle].inUse)
        ++handle;
    if (handle == kSlots) {
        Code_RaiseErrorText("Cannot open another file (maximum exceeded).");
        return;
    }
    const std::string path = File_ReadPath(name);
    if (mode != 0) LoadSave_CreateParentFolder(path.c_str());
    // The slot's name is made before the file is opened: a refusal of its memory opens nothing, since a
    // rewrite reopens the file by that name.
    MemoryManagerPtr<char> kept(VM_StrDup(path.c_str()));
    if (kept == nullptr) return;
    LoadSaveFile* file = LoadSave_fopen(path.c_str(), mode == 0 ? "rb" : mode == 1 ? "wb" : "rw");
    if (file == nullptr) {
        DebugConsole().Output("Error opening binary file %s\n", name);
        return;
    }
    BinarySlot& slot = s_slots[handle];
    slot.inUse = true;
    slot.name = kept.release();
    slot.mode = mode;
    slot.handle = file;
    RValue_SetReal(result, handle);
}

void F_FileBinRewrite(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    BinarySlot* slot = OpenSlot(Arg_GetInt32(args, 0), "Trying to rewrite unopened file.");
    if (slot == nullptr) return;
    (void)LoadSave_fclose(slot->handle); // a save that fails keeps the old file whole
    // The closed handle leaves the slot at once; a slot whose new handle could not be made (its memory
    // refused) is closed, so that no call reaches a handle it does not have.
    slot->handle = nullptr;
    struct CloseWithoutHandle {
        BinarySlot& slot;
        ~CloseWithoutHandle() {
            if (slot.handle == nullptr) Close(slot);
        }
    } closeWithoutHandle{*slot};
    slot->handle = LoadSave_fopen(slot->name, "wb+");
    slot->mode = 1;
}

void F_FileBinClose(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (BinarySlot* slot = OpenSlot(Arg_GetInt32(args, 0), "Trying to close unopened file.")) Close(*slot);
}

void F_FileBinPosition(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (BinarySlot* slot = OpenSlot(Arg_GetInt32(args, 0), "File is not opened."))
        RValue_SetReal(result, LoadSave_ftell(slot->handle));
}

void F_FileBinSize(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    BinarySlot* slot = OpenSlot(Arg_GetInt32(args, 0), "File is not opened.");
    if (slot == nullptr) return;
    const int32_t position = LoadSave_ftell(slot->handle);
    LoadSave_fseek(slot->handle, 0, 2);
    RValue_SetReal(result, LoadSave_ftell(slot->handle));
    LoadSave_fseek(slot->handle, position, 0);
}

void F_FileBinSeek(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t handle = Arg_GetInt32(args, 0);
    const int32_t position = Arg_GetInt32(args, 1);
    if (BinarySlot* slot = OpenSlot(handle, "File is not opened.")) LoadSave_fseek(slot->handle, position, 0);
}

void F_FileBinReadByte(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, 0);
    BinarySlot* slot = OpenSlot(Arg_GetInt32(args, 0), "File is not opened.");
    if (slot == nullptr) return;
    uint8_t byte = 0;
    if (slot->mode == 1 || LoadSave_fread(&byte, 1, 1, slot->handle) != 1) {
        Code_RaiseErrorText("Error reading byte.");
        return;
    }
    RValue_SetReal(result, byte);
}

void F_FileBinWriteByte(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t handle = Arg_GetInt32(args, 0);
    const auto byte = static_cast<uint8_t>(Arg_GetInt32(args, 1));
    BinarySlot* slot = OpenSlot(handle, "File is not opened.");
    if (slot != nullptr && slot->mode != 0) LoadSave_fwrite(&byte, 1, 1, slot->handle);
}

} // namespace

void FileBin_InitFunctions() {
    CloseAll();
    Function_Add("file_bin_open", F_FileBinOpen, 2);
    Function_Add("file_bin_rewrite", F_FileBinRewrite, 1);
    Function_Add("file_bin_close", F_FileBinClose, 1);
    Function_Add("file_bin_position", F_FileBinPosition, 1);
    Function_Add("file_bin_size", F_FileBinSize, 1);
    Function_Add("file_bin_seek", F_FileBinSeek, 2);
    Function_Add("file_bin_read_byte", F_FileBinReadByte, 1);
    Function_Add("file_bin_write_byte", F_FileBinWriteByte, 2);
}

void LoadSave_CloseAllFiles() {
    CloseAll();
    FileText_CloseAllFiles();
    Async_DropAll();
}
