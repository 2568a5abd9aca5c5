// File-system support: folders, files, file-name parts and the temporary folder.
//
// Paths are UTF-8 text; '\' and '/' both separate folders. Texts answered as "new" come
// from the memory manager and belong to the caller (null only when memory runs out).
// Failure shows in the result alone (false, non-zero, or an empty text); nothing is logged.
#pragma once

// Chooses the temporary folder from the environment (TMPDIR, TEMP, TMP, else "/tmp"),
// replacing any earlier choice, and answers it. The text stays owned by this module.
const char* Platform_InitTempFolder();

// New copy of the temporary folder chosen at start (empty before Platform_InitTempFolder).
[[nodiscard]] char* Platform_GetTempFolder();

// Shows the open-file dialog for any existing file; answers the chosen path as a new text,
// or null when the dialog was cancelled or cannot be shown.
[[nodiscard]] char* Platform_GetOpenFileName();

// True when the path names a folder.
bool Platform_DirectoryExists(const char* path);

// True when the path names an ordinary file: not a folder, device, pipe or socket.
bool Platform_FileExists(const char* path);

// Creates one folder; false when it exists already, its parent is missing, or it fails.
bool Platform_CreateDirectory(const char* path);

// Creates the folder and its missing parents. One trailing separator is removed from path
// in place first. The root and folders that exist succeed at once; a relative path whose
// top folder is missing fails, as does a null or empty path.
[[nodiscard]] bool Platform_CreateDirectoryTree(char* path);

// Deletes the folder with everything in it; links inside are removed, never followed.
// Stops at the first entry that cannot be removed (what went before stays deleted).
bool Platform_DeleteDirectory(const char* path);

// Renames or moves a file; 0 on success, -1 when it fails or the new name exists already.
[[nodiscard]] int Platform_RenameFile(const char* oldPath, const char* newPath);

// New text: the process's current folder, empty when it cannot be read.
[[nodiscard]] char* Platform_GetCurrentDirectory();

// New text: the drive part of the path, which is always empty since paths here have no
// drives.
[[nodiscard]] char* Platform_FilenameDrive(const char* path);

// New text: from the last '.' anywhere in the path to its end, the dot included; empty
// when there is none.
[[nodiscard]] char* Platform_FilenameExt(const char* path);

// New text: the part after the last '\' or '/', or the whole path.
[[nodiscard]] char* Platform_FilenameName(const char* path);
