/*
 * Converts between bytes and base64 text and predicts a decoded length. Both directions store
 * through a small put step that stops at the end of the buffer, so a result that does not fit is
 * cut short. Encoding turns three bytes into four characters, decoding four characters into three
 * bytes, and each handles an incomplete last group separately.
 */
#include "builtins/digests/base64.h"

#include "runtime/values/code_error.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The alphabet index of an accepted character, or -1.
int32_t IndexOf(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

} // namespace

void Base64_Encode(const uint8_t* source, int64_t count, char* out, int64_t size) {
    // Rounds up in integers: 1 to 3 bytes need 4 characters, 4 bytes need 8.
    const int64_t characters = (count + 2) / 3 * 4;
    if (size < characters)
        Code_RaiseError(
            "base64_encode:: error too small a buffer passed in to base64_encode, encoded size %lld, "
            "buffer size %lld\n",
            static_cast<long long>(characters), static_cast<long long>(size));
    const int64_t room = std::max<int64_t>(size, 0);
    int64_t written = 0;
    // written also counts characters that did not fit, so the padding below still sees the true
    // position in the group of four.
    const auto put = [&](uint32_t index) {
        if (written < room) out[written] = kAlphabet[index];
        ++written;
    };
    for (int64_t i = 0; i < count; i += 3) {
        const int64_t left = count - i;
        const uint32_t b0 = source[i];
        const uint32_t b1 = left > 1 ? source[i + 1] : 0;
        const uint32_t b2 = left > 2 ? source[i + 2] : 0;
        put(b0 >> 2);
        put(((b0 & 3) << 4) | (b1 >> 4));
        if (left > 1) put(((b1 & 15) << 2) | (b2 >> 6));
        if (left > 2) put(b2 & 63);
    }
    for (; written % 4 != 0; ++written)
        if (written < room) out[written] = '=';
    // A buffer of exactly the characters has no room for the NUL.
    if (written < room) out[written] = '\0';
}

void Base64_Decode(const char* text, int64_t size, uint8_t* out, bool terminate) {
    // With terminate, one byte is held back for the NUL, so written cannot pass size - 1.
    const int64_t room = terminate ? size - 1 : size;
    int64_t written = 0;
    const auto put = [&](uint32_t byte) {
        if (written < room) out[written++] = static_cast<uint8_t>(byte);
    };
    uint32_t group[4];
    int32_t filled = 0;
    for (const auto* p = reinterpret_cast<const unsigned char*>(text);; ++p) {
        const int32_t index = IndexOf(*p);
        // The NUL is not in the alphabet either, so this test also ends the loop at the end of the
        // text.
        if (index < 0) break;
        group[filled++] = static_cast<uint32_t>(index);
        if (filled == 4) {
            put((group[0] << 2) | (group[1] >> 4));
            put((group[1] << 4) | (group[2] >> 2));
            put((group[2] << 6) | group[3]);
            filled = 0;
        }
    }
    // A last group of k characters gives k - 1 bytes; bits left over are dropped unchecked.
    if (filled >= 2) put((group[0] << 2) | (group[1] >> 4));
    if (filled == 3) put((group[1] << 4) | (group[2] >> 2));
    if (terminate && size > 0) out[written] = '\0';
}

int64_t Base64_DecodedLength(const char* text) {
    const auto length = static_cast<int64_t>(std::strlen(text));
    const int64_t rounded = (length + 3) / 4 * 4;
    // Counting starts inside the last group; the empty text has none, and nothing before it is read.
    int64_t counted = 0;
    for (int64_t i = std::max<int64_t>(rounded - 3, 0); IndexOf(static_cast<unsigned char>(text[i])) >= 0;
         ++i)
        ++counted;
    // Each group before the last counts as three bytes: "TWFuTQ==" has rounded 8 and counted 1,
    // giving 1 + 3 = 4.
    return counted + 3 * (rounded - 4) / 4;
}
