// Inflating one zlib stream into a new block, as buffer decompression does it.
#pragma once

#include <cstdint>

// A new memory-manager block holding count bytes inflated as one zlib stream, its length in *length;
// the block starts at max(8192, 2 × count) bytes and doubles whenever it is full, up to limit bytes. Null (*length 0), with "inflate failed with error:%d %s\n" on the debug console, when the
// bytes are not one whole stream or inflate past the limit; "inflateInit failed with error:%d\n" when
// inflating cannot start.
[[nodiscard]] uint8_t* Buffer_Inflate(const uint8_t* bytes, int32_t count, int64_t limit, int32_t* length);
