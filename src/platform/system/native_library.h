// Native libraries of the game's extensions: opened by full path with every symbol bound at once, so
// that a library with an unresolved import fails to open instead of failing at its first call. Nothing
// here changes the process's current folder. Main thread only.
#pragma once

#include <string>

// Opens the shared library at path (a full path); null on failure, with the loader's reason in *error
// when error is given.
[[nodiscard]] void* Platform_OpenLibrary(const char* path, std::string* error);

// The address of the exported symbol name, or null.
void* Platform_FindLibrarySymbol(void* library, const char* name);

// Closes a library that Platform_OpenLibrary opened.
void Platform_CloseLibrary(void* library);

// The ELF machine type of this build (62 on x86-64, 183 on AArch64, 0 when unknown).
int Platform_MachineType();
