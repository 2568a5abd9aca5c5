// Whole-file reads of the save-area layer.
#pragma once

#include <cstdint>

// Reads the file at path (UTF-8; '\' also separates folders) whole into a new memory-manager block
// with a zero byte after the data, and stores its size in *size when size is not null. Null, with
// *size untouched, when the file does not open, cannot be read whole or is 4 GiB or larger.
uint8_t* LoadSave_ReadWholeFile(const char* path, uint32_t* size);
