// The file built-ins of scripts: binary files, text files, files and folders, file names and the
// environment. File_InitFunctions clears their tables and registers them, family by family.
#pragma once

void File_InitFunctions();

void FileBin_InitFunctions();
void FileText_InitFunctions();
void FileSystem_InitFunctions();
void FileName_InitFunctions();

// At shut-down: closes (and so saves) every binary file still open and frees the slots' names.
void LoadSave_CloseAllFiles();
