// MD5, SHA-1 and CRC-32 of a range of a buffer, fed piece by piece where a wrap buffer's range wraps.
#include "base/numbers/crc32.h"
#include "builtins/digests/md5.h"
#include "builtins/digests/sha1.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_range.h"
#include "io/buffer/buffer_value.h"

#include <cstdio>

void IBuffer::MD5(RValue* out, int32_t offset, int32_t count) {
    // An empty buffer leaves out untouched, unlike SHA1 and CRC32 below, which set it regardless.
    if (size <= 0) return;
    MD5Context context;
    MD5_Init(&context);
    Buffer_ForEachPiece(*this, offset, count, [&](const uint8_t* bytes, int64_t piece) {
        MD5_Update(&context, bytes, static_cast<uint32_t>(piece));
    });
    MD5_Final(&context);
    // 16 bytes at two digits each plus the terminator; each snprintf puts its terminator where the
    // next pair then starts.
    char text[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(text + 2 * i, 3, "%02x", context.digest[i]);
    RValue_SetString(out, text);
}

void IBuffer::SHA1(RValue* out, int32_t offset, int32_t count) {
    SHA1Context context;
    SHA1_Init(&context);
    Buffer_ForEachPiece(*this, offset, count, [&](const uint8_t* bytes, int64_t piece) {
        SHA1_Update(&context, bytes, static_cast<uint32_t>(piece));
    });
    SHA1_Final(&context);
    char text[41];
    // Five 32-bit words, padded to 8 digits each so that leading zeros keep their place: 0x1f
    // becomes "0000001f".
    for (int i = 0; i < 5; ++i)
        std::snprintf(text + 8 * i, 9, "%08x", context.hash[i]);
    RValue_SetString(out, text);
}

void IBuffer::CRC32(RValue* out, int32_t offset, int32_t count) {
    // The running value is carried across pieces, so a wrapped range counts as one run of bytes.
    // It is handed out as it stands after the last piece, with no inversion here.
    uint32_t crc = 0xFFFFFFFFu;
    Buffer_ForEachPiece(*this, offset, count, [&](const uint8_t* bytes, int64_t piece) {
        crc = CRC32_Continue(crc, bytes, piece);
    });
    Buffer_SetNumber(out, crc);
}
