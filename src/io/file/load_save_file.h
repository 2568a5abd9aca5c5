// Script file handles: a file held whole in a growable buffer. Opening for reading loads the file
// completely (the game's folder first, then the save area); reads and writes work on the buffer; closing
// a handle opened for writing saves the buffer's used bytes to its file in one piece (through the save
// area). A handle that was loaded from a file and never written to is not saved, so a file only read
// through a writing mode keeps its content.
//
// Paths are full paths already mapped through the save-area rules (save_path.h). Main thread only.
#pragma once

#include <cstdint>
#include <memory>

class IBuffer;

struct LoadSaveFile {
    IBuffer* buffer = nullptr; // owned buffer_grow of alignment 1: position, size and used size of the file
    bool text = false;         // the mode held 't'
    char* fileName = nullptr;  // owned; handles opened for writing
    int32_t write = 0;         // 1 for handles opened for writing
    bool loaded = false;       // the buffer holds a file read at opening
    bool written = false;      // bytes were written since
};

// Frees a handle that was not handed out, without saving it: the owner of a handle being set up.
struct LoadSaveUnopenedFile {
    void operator()(LoadSaveFile* file) const;
};
using LoadSaveFilePtr = std::unique_ptr<LoadSaveFile, LoadSaveUnopenedFile>;

// Opens path with mode letters in any order: 'r' read, 'w' write, 'a' append (read, write, position at
// the end), '+' write, 't' text (a UTF-8 byte-order mark at the start of a longer than 2-byte file is
// skipped). Answers null when reading without writing finds no file, when a mode that reads finds a
// file it cannot hold (2 GiB or larger, or memory refused), when a writing handle's copy of the path is
// refused, and for an empty path (what the save area gives for a name it refused).
[[nodiscard]] LoadSaveFile* LoadSave_fopen(const char* path, const char* mode);
// A reading handle over a copy of length bytes (no text mode, never saved); null when memory for the
// copy is refused.
[[nodiscard]] LoadSaveFile* LoadSave_OpenFromMemory(const void* bytes, int32_t length);
// Saves a writing handle (as above), then frees it; false when the save failed (the old file then
// stays whole). Null does nothing.
[[nodiscard]] bool LoadSave_fclose(LoadSaveFile* file);

// Bytes moved through the buffer's raw transfers.
int32_t LoadSave_fread(void* destination, int32_t size, int32_t count, LoadSaveFile* file);
int32_t LoadSave_fwrite(const void* source, int32_t size, int32_t count, LoadSaveFile* file);
// origin 0 start, 1 current, 2 back from the end (IBuffer::Seek); other origins stay. The position.
int32_t LoadSave_fseek(LoadSaveFile* file, int32_t offset, int32_t origin);
int32_t LoadSave_ftell(const LoadSaveFile* file);
// The position at or past the size.
bool LoadSave_feof(const LoadSaveFile* file);
// The byte at the position, which advances by one; at or past the end 0xFF, the position still advancing.
int32_t LoadSave_fgetc(LoadSaveFile* file);
// At the end, or on a carriage return or line feed; the position stays.
bool LoadSave_feoln(const LoadSaveFile* file);
// Skips white space, then reads a number ('.' as decimal point, sign, exponent, "inf" and "nan") into
// *value; answers the characters of the number (0, *value 0, when none starts there).
int32_t LoadSave_freadReal(LoadSaveFile* file, double* value);
// Writes text with every line feed not preceded by a carriage return written as CR LF; the bytes written.
int32_t LoadSave_fputs(LoadSaveFile* file, const char* text);
