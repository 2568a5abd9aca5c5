/*
 * Registers the file built-ins by running the four family initialisers, binary files first.
 */
#include "io/file/file_builtins.h"

void File_InitFunctions() {
    FileBin_InitFunctions();
    FileText_InitFunctions();
    FileSystem_InitFunctions();
    FileName_InitFunctions();
}
