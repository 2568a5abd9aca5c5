/*
 * Checks a client's HTTP upgrade request and builds the 101 answer to it. WebSocket_CheckUpgrade
 * walks the request line by line and extracts the key; the caller passes that key to
 * WebSocket_UpgradeResponse, which puts the hash from WebSocket_AcceptValue into the reply. No
 * state is kept between calls.
 */
#include "builtins/digests/base64.h"
#include "builtins/digests/sha1.h"
#include "io/net/websocket_frame.h"

#include <cstring>

namespace {

constexpr const char* kGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

bool StartsWith(const char* text, size_t length, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return length >= n && std::memcmp(text, prefix, n) == 0;
}

bool Contains(const char* text, size_t length, const char* part) {
    const size_t n = std::strlen(part);
    // Written as a sum because length - n would wrap around when the part is longer than the text.
    for (size_t i = 0; i + n <= length; ++i)
        if (std::memcmp(text + i, part, n) == 0) return true;
    return false;
}

} // namespace

std::string WebSocket_AcceptValue(const std::string& key) {
    SHA1Context context;
    SHA1_Init(&context);
    SHA1_Update(&context, key.data(), static_cast<uint32_t>(key.size()));
    SHA1_Update(&context, kGuid, static_cast<uint32_t>(std::strlen(kGuid)));
    SHA1_Final(&context);
    uint8_t digest[20];
    // The hash words are laid out most significant byte first, with shifts of 24, 16, 8 and 0,
    // whatever the machine's byte order.
    for (int i = 0; i < 5; ++i)
        for (int b = 0; b < 4; ++b)
            digest[i * 4 + b] = static_cast<uint8_t>(context.hash[i] >> (24 - 8 * b));
    // 20 digest bytes make 28 base64 characters, so the text and its terminator fit.
    char text[32];
    Base64_Encode(digest, sizeof digest, text, sizeof text);
    return text;
}

const char* WebSocket_CheckUpgrade(const uint8_t* bytes, size_t size, std::string* key) {
    const char* request = reinterpret_cast<const char*>(bytes);
    if (size < 4 || std::memcmp(request, "GET", 3) != 0) return "first packet isn't a HTTP request";
    bool upgrade = false, connection = false, haveKey = false;
    size_t at = 0;
    while (at < size) {
        size_t end = at;
        while (end < size && request[end] != '\r' && request[end] != '\n')
            ++end;
        const char* line = request + at;
        const size_t length = end - at;
        at = end;
        // CR LF, a lone CR and a lone LF each end a line, and at moves past the ending so that the
        // loop advances even on an empty line.
        if (at < size && request[at] == '\r') {
            ++at;
            if (at < size && request[at] == '\n') ++at;
        } else if (at < size && request[at] == '\n') {
            ++at;
        }
        const char* colon = static_cast<const char*>(std::memchr(line, ':', length));
        if (colon == nullptr) continue;
        const size_t nameLength = static_cast<size_t>(colon - line);
        // "Upgrade: websocket" has its colon at 7, so the value starts at 9 and is 9 long. For a
        // bare "Upgrade:" 9 is past the length of 8, and the value is empty.
        const size_t valueStart = nameLength + 2;
        const char* value = line + (valueStart <= length ? valueStart : length);
        const size_t valueLength = valueStart <= length ? length - valueStart : 0;
        const std::string name(line, nameLength);
        if (name == "Upgrade") {
            if (!StartsWith(value, valueLength, "websocket")) return "'Upgrade' is not 'websocket'";
            upgrade = true;
        } else if (name == "Connection") {
            if (!Contains(value, valueLength, "Upgrade")) return "'Connection' does not contain 'Upgrade'";
            connection = true;
        } else if (name == "Sec-WebSocket-Key") {
            // The last key line wins. The key is stored before the other checks are done, so it
            // counts only when null is returned.
            key->assign(value, valueLength);
            haveKey = true;
        }
    }
    if (!haveKey) return "'Sec-WebSocket-Key' was not sent";
    if (!connection) return "'Connection' was not sent";
    if (!upgrade) return "'Upgrade' was not sent";
    return nullptr;
}

std::string WebSocket_UpgradeResponse(const std::string& key) {
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Accept: " +
           WebSocket_AcceptValue(key) + "\r\n\r\n";
}
