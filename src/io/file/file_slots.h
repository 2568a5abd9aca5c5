// The slots of the scripts' open files: handles 1 to 31 of the binary file built-ins and, apart, 1 to 31
// of the text file built-ins (slot 0 of each is never used). The built-ins fill and empty them. Main thread.
#pragma once

#include <cstdint>

struct LoadSaveFile;

constexpr int32_t kFileSlots = 32;

// A binary file: open or not, the mapped path it was opened by (rewrites reopen it), its mode (0 read,
// 1 write, 2 both) and its handle.
struct BinaryFileSlot {
    bool inUse = false;
    char* name = nullptr; // owned
    int32_t mode = 0;
    LoadSaveFile* handle = nullptr; // owned
};

constexpr int32_t kTextFileClosed = 0;
constexpr int32_t kTextFileReading = 1;
constexpr int32_t kTextFileWriting = 2;

// A text file: closed, open for reading or for writing, with the name the script gave and its handle.
struct TextFileSlot {
    int32_t state = kTextFileClosed;
    char* name = nullptr;           // owned
    LoadSaveFile* handle = nullptr; // owned
};

extern BinaryFileSlot g_BinaryFileSlots[kFileSlots];
extern TextFileSlot g_TextFileSlots[kFileSlots];
