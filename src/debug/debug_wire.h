// The debugger's wire values: little-endian numbers and counted strings written at a reply buffer's
// position (u32 text length + 1, the text, a terminating NUL; a missing text goes as "<null>").
#pragma once

#include <cstdint>

class IBuffer;

void Debug_WriteU16(IBuffer* out, uint16_t value);
void Debug_WriteU32(IBuffer* out, uint32_t value);
void Debug_WriteS32(IBuffer* out, int32_t value);
void Debug_WriteU64(IBuffer* out, uint64_t value);
void Debug_WriteF32(IBuffer* out, double value);
void Debug_WriteF64(IBuffer* out, double value);
void Debug_WriteCountedString(IBuffer* out, const char* text);
