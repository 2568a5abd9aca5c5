// Reading a debugger request: little-endian values at a buffer's position, each bounded by the bytes
// the buffer holds. A read that would run past them reads nothing, leaves the position and answers
// false; the caller drops the request.
#pragma once

#include <cstdint>
#include <vector>

class IBuffer;

bool Debug_ReadU32(IBuffer* in, uint32_t* value);
bool Debug_ReadS32(IBuffer* in, int32_t* value);
bool Debug_ReadU64(IBuffer* in, uint64_t* value);
// count bytes into bytes (replacing what it held).
bool Debug_ReadBytes(IBuffer* in, uint32_t count, std::vector<uint8_t>* bytes);
// The bytes left after the position.
uint32_t Debug_Remaining(const IBuffer* in);
