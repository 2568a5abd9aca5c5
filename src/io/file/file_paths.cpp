/*
 * Turns script file names into full paths, built in a fixed local buffer and returned as strings
 * that outlive it.
 */
#include "io/file/file_paths.h"

#include "storage/load_save.h"
#include "storage/save_path.h"

namespace {

constexpr size_t kPathSize = 1024;

std::string BundlePath(const char* name) {
    char path[kPathSize];
    LoadSave_MakeBundlePath(path, sizeof path, name);
    return path;
}

} // namespace

std::string File_SavePath(const char* name) {
    char path[kPathSize];
    LoadSave_MakeSavePath(path, sizeof path, name);
    return path;
}

std::string File_ReadPath(const char* name) {
    // The save area is asked first, so a saved file hides a bundled one of the same name.
    if (LoadSave_SaveFileExists(name)) return File_SavePath(name);
    if (LoadSave_BundleFileExists(name)) return BundlePath(name);
    return File_SavePath(name);
}

bool File_ExistsAnywhere(const char* name) {
    return LoadSave_SaveFileExists(name) || LoadSave_BundleFileExists(name);
}
