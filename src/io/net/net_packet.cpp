/*
 * Writes and recognises the fixed byte layouts of the engine's packets and handshake messages.
 * NetPacket_Length tells PacketStream::Feed where a piece ends: a length beyond the bytes at hand
 * makes it wait, and -1 makes it pass on the rest as raw data. The words go through the header's
 * read and write helpers, so the layout does not depend on the machine's byte order.
 */
#include "io/net/net_packet.h"

#include <algorithm>
#include <climits>
#include <cstring>

const uint8_t kHandshakeGreeting[kHandshakeGreetingSize] = "KVS-NET handshake";
const char kServerGoodbye[kServerGoodbyeSize + 1] = "Sorry\n";

void NetPacket_WriteHeader(uint8_t* header, int32_t size) {
    NetPacket_WriteWord(header, kPacketMagic);
    NetPacket_WriteWord(header + 4, kPacketHeaderSize);
    NetPacket_WriteWord(header + 8, static_cast<uint32_t>(size));
}

namespace {

// Whether the bytes (fewer than 12) are the start of a header: its magic and header word so far.
bool StartsHeader(const uint8_t* bytes, size_t size) {
    // Tries both kinds of packet. Only the first 8 bytes are fixed, so with 9 to 11 bytes the
    // partial size word is ignored, and a single byte 0xDE is already enough for an engine packet.
    for (const uint32_t magic : {kPacketMagic, kDebugPacketMagic}) {
        uint8_t start[8];
        NetPacket_WriteWord(start, magic);
        NetPacket_WriteWord(start + 4, magic == kPacketMagic ? kPacketHeaderSize : kDebugPacketHeaderWord);
        if (std::memcmp(bytes, start, std::min<size_t>(size, 8)) == 0) return true;
    }
    return false;
}

} // namespace

int64_t NetPacket_Length(const uint8_t* bytes, size_t size, bool framed) {
    if (size == 0) return -1;
    // Answering 12 for a shorter piece, say 5 bytes, makes Feed keep it until the header is
    // complete.
    if (size < kPacketHeaderSize)
        return framed && StartsHeader(bytes, size) ? static_cast<int64_t>(kPacketHeaderSize) : -1;
    const uint32_t magic = NetPacket_ReadWord(bytes), second = NetPacket_ReadWord(bytes + 4);
    const auto third = static_cast<int32_t>(NetPacket_ReadWord(bytes + 8));
    int64_t length = -1;
    // The third word means different things: an engine packet with 100 there is 112 bytes long,
    // while for a debugger packet 100 is already the total.
    if (magic == kPacketMagic && second == kPacketHeaderSize && third >= 0)
        length = static_cast<int64_t>(kPacketHeaderSize) + third;
    else if (magic == kDebugPacketMagic && second == kDebugPacketHeaderWord && third >= 12)
        length = third;
    // The sum was made in 64 bits, so a payload size near INT32_MAX shows up here as too large
    // instead of wrapping to a negative length.
    return length > INT32_MAX ? -1 : length;
}

bool NetPacket_IsEnginePacket(const uint8_t* bytes, size_t size, int32_t* payloadSize) {
    if (size < kPacketHeaderSize || NetPacket_ReadWord(bytes) != kPacketMagic ||
        NetPacket_ReadWord(bytes + 4) != kPacketHeaderSize)
        return false;
    const auto announced = static_cast<int32_t>(NetPacket_ReadWord(bytes + 8));
    // Tested before the cast to size_t below, where a negative size would turn into a huge one. A
    // size of 100 in a 50-byte block is cut to 38.
    if (announced < 0) return false;
    *payloadSize = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(announced), size - kPacketHeaderSize));
    return true;
}

bool NetPacket_IsHandshakeAnswer(const uint8_t* bytes, size_t size) {
    return size >= 12 && NetPacket_ReadWord(bytes) == kHandshakeAnswerWord1 &&
           NetPacket_ReadWord(bytes + 4) == kHandshakeAnswerWord2 && NetPacket_ReadWord(bytes + 8) == kHandshakeAnswerSize;
}

void NetPacket_MakeHandshakeAnswer(uint8_t* answer) {
    NetPacket_WriteWord(answer, kHandshakeAnswerWord1);
    NetPacket_WriteWord(answer + 4, kHandshakeAnswerWord2);
    NetPacket_WriteWord(answer + 8, kHandshakeAnswerSize);
    NetPacket_WriteWord(answer + 12, 0);
}

void NetPacket_MakeHandshakeReply(uint8_t* reply) {
    NetPacket_WriteWord(reply, kHandshakeReplyWord1);
    NetPacket_WriteWord(reply + 4, kHandshakeReplyWord2);
    NetPacket_WriteWord(reply + 8, kHandshakeReplySize);
}
