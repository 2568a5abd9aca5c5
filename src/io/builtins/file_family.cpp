/*
 * Registers the whole file family and implements the few built-ins that belong to no smaller
 * group. Function_File_Init calls the other groups' registrations and adds its own functions
 * between them. The command line and the archive extractor are reached through s_link, a table of
 * function pointers that FileFamily_SetLink fills; while it is empty, the functions that use it
 * answer 0 or an empty string.
 */
#include "io/builtins/file_family.h"

#include "base/console/console.h"
#include "builtins/json/json_builtins.h"
#include "io/builtins/file_builtins.h"
#include "io/builtins/http_builtins.h"
#include "io/builtins/ini_builtins.h"
#include "io/csv_file.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"
#include "storage/load_save.h"
#include "storage/save_path.h"

#include <string>

namespace {

constexpr size_t kPathSize = 1024;

// A link that sets argumentCount must set argument too: parameter_string tests only the first for
// null and relies on a count of 0 to keep it from calling the second.
FileFamilyLink s_link;

void F_LoadCsv(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, -1);
    if (RValue_GetKind(&args[0]) != RVK_STRING) {
        Code_RaiseError("load_csv - parameter should be a filename");
        return;
    }
    RValue_SetReal(result, CSV_Load(RValue_StringOrEmpty(&args[0])));
}

// The archive's path: in the save area when it is there, else in the game's folder when it is there,
// else where the save area would have it.
std::string ArchivePath(const char* name) {
    // Each candidate must exist to be chosen, except the last, which is returned unchecked so that
    // the extractor meets the missing file. An empty string means that no save path could be made.
    std::string saved = LoadSave_MapSaveForReading(name);
    if (!saved.empty() && LoadSave_FileExistsUTF8(saved.c_str())) return saved;
    char bundled[kPathSize];
    if (LoadSave_MakeBundlePath(bundled, sizeof bundled, name) == 0 && bundled[0] != '\0' &&
        LoadSave_FileExistsUTF8(bundled))
        return bundled;
    char path[kPathSize];
    if (LoadSave_MakeSavePath(path, sizeof path, name) != 0) return "";
    return path;
}

void F_ZipUnzip(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, 0);
    const std::string archive = ArchivePath(Arg_GetString(args, 0));
    char folder[kPathSize];
    // A refused destination extracts nothing: its entries would land outside the save area.
    if (LoadSave_MakeSavePath(folder, sizeof folder, Arg_GetString(args, 1)) != 0 || folder[0] == '\0') {
        DebugConsole().Output("Unable to open %s for decompression\n", archive.c_str());
        return;
    }
    // The zero slots and null names ask for no list of entry names. Without an extractor the 0 set
    // at the top stands.
    if (s_link.unzip != nullptr) RValue_SetReal(result, s_link.unzip(archive.c_str(), folder, 0, 0, nullptr));
}

void F_ParameterCount(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, s_link.argumentCount != nullptr ? s_link.argumentCount() : 0);
}

void F_ParameterString(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0);
    const int32_t count = s_link.argumentCount != nullptr ? s_link.argumentCount() : 0;
    // With a count of 3, indexes 0 to 2 are answered, while -1 and 3 give "".
    RValue_SetString(result, index >= 0 && index < count ? s_link.argument(index) : "");
}

} // namespace

void FileFamily_SetLink(const FileFamilyLink& link) {
    s_link = link;
}

// Leaves s_link alone, so a link installed earlier survives a repeated registration.
void Function_File_Init() {
    FileBin_InitFunctions();
    FileText_InitFunctions();
    FileSystem_InitFunctions();
    FileName_InitFunctions();
    Function_Add("parameter_count", F_ParameterCount, 0);
    Function_Add("parameter_string", F_ParameterString, 1);
    FileEnvironment_InitFunctions();
    Ini_InitFunctions();
    Http_InitFunctions();
    Json_InitFunctions();
    Function_Add("zip_unzip", F_ZipUnzip, 2);
    Function_Add("load_csv", F_LoadCsv, 1, true);
}
