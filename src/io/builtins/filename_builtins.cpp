// File-name parts and environment variables.
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "base/text/text_util.h"
#include "io/builtins/file_builtins.h"
#include "io/file/file_paths.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/rvalue.h"
#include "storage/file_system.h"

#include <string>

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// The folder part of path, up to its last separator, which is kept when keepSeparator is set.
std::string FolderPart(const char* path, bool keepSeparator) {
    // The pointer owns the block that Path_GetDirectory returns, and the text is copied into the
    // string before that block is freed on return. A null block counts as an empty folder.
    MemoryManagerPtr<char> folder(Path_GetDirectory(path, keepSeparator));
    return folder != nullptr ? folder.get() : "";
}

// The folder part of the name, or for a bare name that exists somewhere the folder of its read path.
std::string FolderOfName(const char* name, bool keepSeparator) {
    // The disk is asked only when the name itself has no folder part. A name such as "a/b.txt" is
    // answered from its text alone, whether or not the file exists.
    std::string folder = FolderPart(name, keepSeparator);
    if (!folder.empty() || !File_ExistsAnywhere(name)) return folder;
    return FolderPart(File_ReadPath(name).c_str(), keepSeparator);
}

void F_FilenameName(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetStringTaking(result, Platform_FilenameName(Arg_GetString(args, 0)));
}

void F_FilenamePath(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* name = Arg_GetString(args, 0);
    // An empty name gives an empty path without any file lookup.
    std::string path = *name != '\0' ? FolderOfName(name, true) : "";
    // A path that is not empty always ends in a separator. One that already ends in '/' keeps it,
    // and a backslash is added only when neither kind is there.
    if (!path.empty() && !IsSeparator(path.back())) path += '\\';
    RValue_SetString(result, path.c_str());
}

void F_FilenameDir(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    std::string folder = FolderOfName(Arg_GetString(args, 0), false);
    // The opposite of filename_path: one trailing separator, if any is left, is taken off.
    if (!folder.empty() && IsSeparator(folder.back())) folder.pop_back();
    RValue_SetString(result, folder.c_str());
}

void F_FilenameDrive(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetStringTaking(result, Platform_FilenameDrive(Arg_GetString(args, 0)));
}

void F_FilenameExt(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetStringTaking(result, Platform_FilenameExt(Arg_GetString(args, 0)));
}

void F_FilenameChangeExt(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const std::string name = Arg_GetString(args, 0);
    const std::string extension = Arg_GetString(args, 1);
    // The text from the last dot on is replaced, dot included, so the new extension has to bring
    // its own: "a.txt" with ".bak" gives "a.bak". With no dot in the name, one is put in when
    // needed: "a" with "bak" also gives "a.bak". An empty extension turns "a.txt" into "a" and
    // leaves "a" as it is.
    const size_t dot = name.rfind('.');
    std::string changed;
    if (dot != std::string::npos)
        changed = name.substr(0, dot) + extension;
    else if (!extension.empty() && extension[0] != '.')
        changed = name + "." + extension;
    else
        changed = name + extension;
    RValue_SetString(result, changed.c_str());
}

void F_EnvironmentGetVariable(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetStringTaking(result, Platform_GetEnvUTF8(Arg_GetString(args, 0)));
}

} // namespace

// The last number is the argument count, which matches the highest argument index each function
// reads.
void FileName_InitFunctions() {
    Function_Add("filename_name", F_FilenameName, 1);
    Function_Add("filename_path", F_FilenamePath, 1);
    Function_Add("filename_dir", F_FilenameDir, 1);
    Function_Add("filename_drive", F_FilenameDrive, 1);
    Function_Add("filename_ext", F_FilenameExt, 1);
    Function_Add("filename_change_ext", F_FilenameChangeExt, 2);
}

void FileEnvironment_InitFunctions() {
    Function_Add("environment_get_variable", F_EnvironmentGetVariable, 1);
}
