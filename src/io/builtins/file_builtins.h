// The file built-ins of scripts: binary files, text files, files and folders, file names and the
// environment. Each registration below clears its own tables first (closing, and so saving, the files
// a previous run left open); the file family's registration (file_family.h) calls them in its order.
#pragma once

void FileBin_InitFunctions();
void FileText_InitFunctions();
void FileSystem_InitFunctions();
void FileName_InitFunctions();
void FileEnvironment_InitFunctions();

// At shut-down: closes (and so saves) every binary and text file still open and frees the slots'
// names, then empties the asynchronous result queue (Async_DropAll).
void LoadSave_CloseAllFiles();
// Closes (and so saves) every text file still open; the slots become free.
void FileText_CloseAllFiles();
