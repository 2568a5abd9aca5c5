// The runner interface's entries of the save area and the file sandbox: the game's folder and the save
// area's paths, and the allow lists that extensions extend.
#include "script/extensions/runner_interface_fill.h"

#include "script/extensions/runner_interface.h"
#include "storage/file_system.h"
#include "storage/game_paths.h"
#include "storage/load_save.h"
#include "storage/sandbox_path.h"
#include "storage/save_path.h"

namespace {

bool GameFilePath(char* out, int32_t size, const char* name) {
    return size > 0 && LoadSave_MakeBundlePath(out, static_cast<size_t>(size), name) == 0 && out[0] != '\0';
}
bool SaveFilePath(char* out, int32_t size, const char* name) {
    return size > 0 && LoadSave_MakeSavePath(out, static_cast<size_t>(size), name) == 0 && out[0] != '\0';
}

// Adds path to the list unless it already admits it (prefix entries only for a directory); true when
// it was admitted already.
bool Allow(SandboxPathList* list, const char* path, bool directory) {
    if (path == nullptr) return false;
    if (directory ? SandboxPath_MatchPrefix(list, path) : SandboxPath_Match(list, path)) return true;
    // An entry that memory refuses is not listed: the path stays refused, which the interface's answer
    // (admitted before the call or not) does not tell.
    (void)SandboxPath_AddEntry(list, path, directory);
    return false;
}

bool AllowReadDirectory(const char* path) {
    return Allow(&g_SandboxReadList, path, true);
}
bool AllowReadFile(const char* path) {
    return Allow(&g_SandboxReadList, path, false);
}
bool AllowSaveDirectory(const char* path) {
    return Allow(&g_SandboxWriteList, path, true);
}
bool AllowSaveFile(const char* path) {
    return Allow(&g_SandboxWriteList, path, false);
}
bool ReadDirectoryAllowed(const char* path) {
    return path != nullptr && SandboxPath_MatchPrefix(&g_SandboxReadList, path);
}
bool SavePathAllowed(const char* path) {
    return path != nullptr && SandboxPath_Match(&g_SandboxWriteList, path);
}
void AllowReadPath(const char* path, bool directory) {
    // The interface's entry answers nothing: an entry that memory refuses leaves the path refused.
    (void)SandboxPath_AddEntry(&g_SandboxReadList, path, directory);
}

} // namespace

void Extension_FillFileEntries(QXRunnerInterface* table) {
    table->GameFileExists = LoadSave_BundleFileExists;
    table->GameFilePath = GameFilePath;
    table->SaveFileExists = LoadSave_SaveFileExists;
    table->SaveFilePath = SaveFilePath;
    table->AllowReadDirectory = AllowReadDirectory;
    table->AllowReadFile = AllowReadFile;
    table->AllowSaveDirectory = AllowSaveDirectory;
    table->AllowSaveFile = AllowSaveFile;
    table->ReadDirectoryAllowed = ReadDirectoryAllowed;
    table->SavePathAllowed = SavePathAllowed;
    table->AllowReadPath = AllowReadPath;
    table->DirectoryExists = Platform_DirectoryExists;
    table->SavePrefix = IO_GetSavePrePend;
}
