// The file family of built-ins: its one registration, and the built-ins of its own (load_csv,
// zip_unzip, parameter_count, parameter_string).
#pragma once

#include <cstddef>
#include <cstdint>

// What the family reads from the start-up code, which the runner installs: the command-line tokens
// and the archive extractor.
struct FileFamilyLink {
    int32_t (*argumentCount)() = nullptr;
    const char* (*argument)(int32_t index) = nullptr; // "" outside the list
    // Extracts the archive into the folder and answers its entry count, 0 when it cannot be opened.
    int32_t (*unzip)(const char* archive, const char* folder, int32_t nameSlots, size_t slotSize,
                     char* names) = nullptr;
};
void FileFamily_SetLink(const FileFamilyLink& link);

// Clears the binary and text file slots and registers, in this order: the binary file, text file,
// file and folder, and file name built-ins, parameter_count, parameter_string,
// environment_get_variable, the ini, HTTP and JSON built-ins, zip_unzip and load_csv.
void Function_File_Init();
