// Files and folders: existence, deletion, renaming and copying of files, folders, file searches and
// attributes. Files of the game's folder are read, never changed.
#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "io/builtins/file_builtins.h"
#include "io/file/file_find.h"
#include "io/file/file_paths.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/rvalue.h"
#include "storage/file_system.h"
#include "storage/load_save.h"
#include "storage/save_path.h"

#include <string>

namespace {

// The one search that file_find_first, file_find_next and file_find_close share. Starting another
// search replaces it, so searches cannot be nested.
FileFindList s_search;

void F_FileExists(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* name = Arg_GetString(args, 0);
    RValue_SetReal(result, LoadSave_BundleFileExists(name) || LoadSave_SaveFileExists(name) ? 1 : 0);
}

void F_FileDelete(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, LoadSave_DeleteSaveFile(Arg_GetString(args, 0)) ? 1 : 0);
}

void F_FileRename(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* oldName = Arg_GetString(args, 0);
    const char* newName = Arg_GetString(args, 1);
    // Only a file in the save area can be renamed; one that exists just in the game's folder stops
    // here.
    if (!LoadSave_SaveFileExists(oldName)) return;
    const std::string from = File_SavePath(oldName);
    const std::string to = File_SavePath(newName);
    // An empty target path is a name the save area refused, and it is tested before the platform
    // call. Platform_RenameFile reports success as 0, which becomes 1 for the script.
    RValue_SetReal(result, !to.empty() && Platform_RenameFile(from.c_str(), to.c_str()) == 0 ? 1 : 0);
}

// The destination is written whole through the save area, so a failed copy leaves an older file as
// it was.
void F_FileCopy(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Set first so that each failing return below answers -1. Success is 0 here, unlike the 1 of
    // file_rename.
    RValue_SetReal(result, -1);
    const char* sourceName = Arg_GetString(args, 0);
    const char* destinationName = Arg_GetString(args, 1);
    const std::string source = File_ReadPath(sourceName);
    const std::string destination = File_SavePath(destinationName);
    uint32_t size = 0;
    MemoryManagerPtr<uint8_t> bytes(source.empty() ? nullptr : LoadSave_ReadWholeFile(source.c_str(), &size));
    // The fallback takes the script's own name, not the resolved path, because
    // LoadSave_ReadBundleFile does its own lookup in the game's folder. Whichever read succeeds
    // sets size, and the pointer frees the bytes on every return.
    if (bytes == nullptr) bytes.reset(LoadSave_ReadBundleFile(sourceName, &size));
    if (bytes == nullptr) {
        DebugConsole().Output("Unable to open source file %s\n", sourceName);
        return;
    }
    if (!LoadSave_WriteSaveFile(destination.c_str(), bytes.get(), size)) {
        DebugConsole().Output("Unable to open destination file %s\n", destinationName);
        return;
    }
    RValue_SetReal(result, 0);
}

void F_DirectoryExists(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* name = Arg_GetString(args, 0);
    // The save area is asked first, and the game's folder only when the directory is not found
    // there.
    bool exists = Platform_DirectoryExists(File_SavePath(name).c_str());
    if (!exists) {
        char path[1024];
        LoadSave_MakeBundlePath(path, sizeof path, name);
        exists = path[0] != '\0' && Platform_DirectoryExists(path);
    }
    RValue_SetReal(result, exists ? 1 : 0);
}

void F_DirectoryCreate(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    std::string path = File_SavePath(Arg_GetString(args, 0));
    // The path is not const because Platform_CreateDirectoryTree is given its writable buffer. A
    // refused name, which is empty, answers 0 without reaching the platform.
    RValue_SetReal(result, !path.empty() && Platform_CreateDirectoryTree(path.data()) ? 1 : 0);
}

void F_DirectoryDestroy(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const std::string path = File_SavePath(Arg_GetString(args, 0));
    // The empty test keeps a refused name away from the delete. The outcome is not reported to the
    // script.
    if (!path.empty()) Platform_DeleteDirectory(path.c_str());
}

void F_FileFindFirst(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetString(result, "");
    const char* pattern = Arg_GetString(args, 0);
    const int32_t mask = Arg_GetInt32(args, 1);
    // The new search is made aside and its first name answered before it replaces the current one:
    // memory refused on the way leaves the current search as it was.
    FileFindList found;
    char bundlePattern[1024];
    LoadSave_MakeBundlePath(bundlePattern, sizeof bundlePattern, pattern);
    // One call collects the matches of both places into a single list: the save area's pattern and
    // the game folder's pattern, under the same mask.
    LoadSave_FindFiles(&found, File_SavePath(pattern).c_str(), bundlePattern, mask);
    if (!found.names.empty()) {
        RValue_SetString(result, found.names[0].c_str());
        if (*RValue_StringOrEmpty(result) == '\0') return; // the answer's text refused unraised
        found.active = true;
        // The first name has just been answered, so the following call must begin at index 1. With
        // names a and b, file_find_first answers a, file_find_next answers b, and the call after
        // that answers "".
        found.next = 1;
    }
    // A search that found nothing also replaces the old one. Its active flag is not set here, so
    // file_find_next cannot go on with names from the earlier pattern.
    s_search = std::move(found);
}

void F_FileFindNext(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    // The active flag and the bound are both tested before indexing, so calls made after the last
    // name keep answering "" and leave next where it is.
    const bool more = s_search.active && s_search.next < s_search.names.size();
    RValue_SetString(result, more ? s_search.names[s_search.next].c_str() : "");
    if (more) ++s_search.next;
}

void F_FileFindClose(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    // Assigning an empty list drops the names and the position together, so closing twice, or with
    // no search open, does no harm.
    s_search = FileFindList{};
}

void F_FileAttributes(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* name = Arg_GetString(args, 0);
    const int32_t mask = Arg_GetInt32(args, 1);
    // Answers the attribute bits that the mask keeps, not a yes or no: attributes 3 with mask 2
    // give 2, and with mask 4 give 0.
    RValue_SetReal(result, LoadSave_FileAttributes(name) & mask);
}

} // namespace

void FileSystem_InitFunctions() {
    // Drops a search left over from a previous run, so that file_find_next cannot continue it.
    s_search = FileFindList{};
    Function_Add("file_exists", F_FileExists, 1);
    Function_Add("file_delete", F_FileDelete, 1);
    Function_Add("file_rename", F_FileRename, 2);
    Function_Add("file_copy", F_FileCopy, 2);
    Function_Add("directory_exists", F_DirectoryExists, 1);
    Function_Add("directory_create", F_DirectoryCreate, 1);
    Function_Add("directory_destroy", F_DirectoryDestroy, 1);
    Function_Add("file_find_first", F_FileFindFirst, 2);
    Function_Add("file_find_next", F_FileFindNext, 0);
    Function_Add("file_find_close", F_FileFindClose, 0);
    Function_Add("file_attributes", F_FileAttributes, 2);
}
