// Text files: 31 slots (handles 1 to 31), each closed, open for reading (1) or open for writing (2).
// Written text uses CR LF line ends; a written file reaches the disk when it is closed.
#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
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

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int32_t kSlots = kFileSlots;
constexpr int32_t kClosed = kTextFileClosed;
constexpr int32_t kReading = kTextFileReading;
constexpr int32_t kWriting = kTextFileWriting;

using TextSlot = TextFileSlot;
TextSlot (&s_slots)[kSlots] = g_TextFileSlots;

// The lowest closed slot; 0, with the error raised, when none is free.
int32_t FreeSlot() {
    for (int32_t handle = 1; handle < kSlots; ++handle)
        if (s_slots[handle].state == kClosed) return handle;
    Code_RaiseErrorText("Cannot open another file (maximum exceeded).");
    return 0;
}

// The console line of a file that did not open.
void OpenFailed(const char* name) {
    DebugConsole().Output("ERROR!!! :: Failed to open file: %s\n", name);
}

// Puts the file in the slot and answers its handle; a file that did not open (a name the save area
// refused) answers -1 with the console line for the script's name, and so does one whose slot name
// cannot be made (memory refused).
void Open(RValue* result, int32_t handle, int32_t state, const char* name, LoadSaveFile* file) {
    if (file == nullptr) {
        OpenFailed(name);
        return;
    }
    // The slot is filled only once its name is made: a refusal of the name frees the file, unsaved, and
    // answers -1.
    LoadSaveFilePtr owned(file);
    char* copy = VM_StrDup(name);
    if (copy == nullptr) return;
    TextSlot& slot = s_slots[handle];
    slot.state = state;
    slot.name = copy;
    slot.handle = owned.release();
    RValue_SetReal(result, handle);
}

// The slot of a handle argument in the state; null, with message raised, otherwise.
TextSlot* SlotIn(const RValue* args, int32_t state, const char* message) {
    const int32_t handle = Arg_GetInt32(args, 0);
    if (handle < 1 || handle >= kSlots || s_slots[handle].state != state) {
        Code_RaiseErrorText(message);
        return nullptr;
    }
    return &s_slots[handle];
}

// Closes the handle (saving a written file), then frees the name; the slot becomes closed. A save that
// raises (memory refused) leaves the slot open as it was, its text unlost for a later close. A closed
// slot is left as it is.
void Close(TextSlot& slot) {
    if (slot.state == kClosed) return;
    // A save that fails keeps the old file whole; file_text_close answers nothing of it.
    (void)LoadSave_fclose(slot.handle);
    MemoryManager_Free(slot.name);
    slot = TextSlot{};
}

TextSlot* ReadingSlot(const RValue* args) {
    return SlotIn(args, kReading, "File is not opened for reading.");
}

TextSlot* WritingSlot(const RValue* args) {
    return SlotIn(args, kWriting, "File not opened for writing.");
}

void F_FileTextOpenRead(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, -1);
    const char* name = Arg_GetString(args, 0);
    const int32_t handle = FreeSlot();
    if (handle == 0) return;
    if (!File_ExistsAnywhere(name)) {
        OpenFailed(name);
        return;
    }
    const std::string path = File_ReadPath(name);
    LoadSaveFile* file = LoadSave_fopen(path.c_str(), "rt");
    if (file == nullptr) {
        OpenFailed(path.c_str());
        return;
    }
    Open(result, handle, kReading, path.c_str(), file);
}

void F_FileTextOpenWrite(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, -1);
    const char* name = Arg_GetString(args, 0);
    const int32_t handle = FreeSlot();
    if (handle == 0) return;
    const std::string path = File_SavePath(name);
    LoadSave_CreateParentFolder(path.c_str());
    Open(result, handle, kWriting, path.empty() ? name : path.c_str(), LoadSave_fopen(path.c_str(), "w"));
}

void F_FileTextOpenAppend(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, -1);
    const char* name = Arg_GetString(args, 0);
    const int32_t handle = FreeSlot();
    if (handle == 0) return;
    const std::string path = File_SavePath(name);
    if (!LoadSave_SaveFileExists(name) && LoadSave_BundleFileExists(name)) {
        // The game's folder is read-only: its file is copied into the save area and appended there.
        uint32_t size = 0;
        MemoryManagerPtr<uint8_t> bytes(LoadSave_ReadBundleFile(name, &size));
        // A copy that cannot be made opens nothing: what is appended would stand without the text.
        if (bytes == nullptr || !LoadSave_WriteSaveFile(path.c_str(), bytes.get(), size)) return;
    }
    LoadSave_CreateParentFolder(path.c_str());
    Open(result, handle, kWriting, path.empty() ? name : path.c_str(), LoadSave_fopen(path.c_str(), "a+"));
}

void F_FileTextOpenFromString(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, -1);
    const int32_t handle = FreeSlot();
    if (handle == 0) return;
    if (RValue_GetKind(&args[0]) != RVK_STRING) {
        DebugConsole().Output("ERROR!!! :: wrong type for filename\n");
        return;
    }
    const char* text = RValue_StringOrEmpty(&args[0]);
    Open(result, handle, kReading, "FileFromString",
         LoadSave_OpenFromMemory(text, static_cast<int32_t>(std::strlen(text))));
}

void F_FileTextClose(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t handle = Arg_GetInt32(args, 0);
    if (handle < 1 || handle >= kSlots) {
        Code_RaiseErrorText("Trying to close text file that has not been opened.");
        return;
    }
    Close(s_slots[handle]);
}

void F_FileTextReadString(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    TextSlot* slot = ReadingSlot(args);
    if (slot == nullptr) return;
    std::string text;
    while (!LoadSave_feof(slot->handle)) {
        const int32_t byte = LoadSave_fgetc(slot->handle);
        if (byte == '\r' || byte == '\n') {
            LoadSave_fseek(slot->handle, -1, 1);
            break;
        }
        if (byte != 0xFF) text += static_cast<char>(byte);
    }
    RValue_SetString(result, text.c_str());
}

void F_FileTextReadReal(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    TextSlot* slot = ReadingSlot(args);
    if (slot == nullptr) return;
    double value = 0;
    LoadSave_freadReal(slot->handle, &value);
    RValue_SetReal(result, value);
}

void F_FileTextReadln(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    TextSlot* slot = ReadingSlot(args);
    if (slot == nullptr) return;
    std::string line;
    int32_t byte = 0;
    do {
        byte = LoadSave_fgetc(slot->handle);
        line += static_cast<char>(byte);
    } while (byte != '\n' && !LoadSave_feof(slot->handle));
    RValue_SetString(result, line.c_str());
}

void F_FileTextEof(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (TextSlot* slot = ReadingSlot(args)) RValue_SetReal(result, LoadSave_feof(slot->handle) ? 1 : 0);
}

void F_FileTextEoln(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (TextSlot* slot = ReadingSlot(args)) RValue_SetReal(result, LoadSave_feoln(slot->handle) ? 1 : 0);
}

void F_FileTextWriteString(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* text = Arg_GetString(args, 1);
    if (TextSlot* slot = WritingSlot(args)) LoadSave_fputs(slot->handle, text);
}

void F_FileTextWriteReal(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const double value = Arg_GetReal(args, 1);
    TextSlot* slot = WritingSlot(args);
    if (slot == nullptr) return;
    char text[64];
    std::snprintf(text, sizeof text, "%g ", value);
    LoadSave_fputs(slot->handle, text);
}

void F_FileTextWriteln(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (TextSlot* slot = WritingSlot(args)) LoadSave_fputs(slot->handle, "\n");
}

} // namespace

void FileText_InitFunctions() {
    FileText_CloseAllFiles();
    Function_Add("file_text_open_from_string", F_FileTextOpenFromString, 1);
    Function_Add("file_text_open_read", F_FileTextOpenRead, 1);
    Function_Add("file_text_open_write", F_FileTextOpenWrite, 1);
    Function_Add("file_text_open_append", F_FileTextOpenAppend, 1);
    Function_Add("file_text_close", F_FileTextClose, 1);
    Function_Add("file_text_read_string", F_FileTextReadString, 1);
    Function_Add("file_text_read_real", F_FileTextReadReal, 1);
    Function_Add("file_text_readln", F_FileTextReadln, 1);
    Function_Add("file_text_eof", F_FileTextEof, 1);
    Function_Add("file_text_eoln", F_FileTextEoln, 1);
    Function_Add("file_text_write_string", F_FileTextWriteString, 2);
    Function_Add("file_text_write_real", F_FileTextWriteReal, 2);
    Function_Add("file_text_writeln", F_FileTextWriteln, 1);
}

void FileText_CloseAllFiles() {
    for (TextSlot& slot : s_slots)
        Close(slot);
}
