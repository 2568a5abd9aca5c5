// Writes seed inputs for the network fuzz target into the folder given: packet streams, WebSocket
// frames, upgrade requests and reliable-UDP datagrams for the readers, and what a peer sends to each
// kind of socket (raw and packet streams, masked frames to the WebSocket servers, unmasked ones to the
// client, with and without their own upgrade request or answer), each behind its reader byte and a
// chunk seed.
#include "base/numbers/crc32.h"
#include "io/net/net_packet.h"
#include "io/net/websocket_frame.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The second byte seeds the chunk sizes; with own set, its top bit tells a WebSocket socket that the
// input holds its own upgrade request or answer.
void Write(const std::string& folder, int index, char reader, const std::string& bytes, bool own = false) {
    const std::string path = folder + "/seed-" + std::to_string(index);
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        const char head[2] = {reader, static_cast<char>(((index * 37) & 0x7F) | (own ? 0x80 : 0))};
        std::fwrite(head, 1, 2, file);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

std::string Packet(const std::string& payload) {
    uint8_t header[kPacketHeaderSize];
    NetPacket_WriteHeader(header, static_cast<int32_t>(payload.size()));
    return std::string(reinterpret_cast<char*>(header), sizeof header) + payload;
}

std::string Frame(int opcode, const std::string& payload, bool masked) {
    std::vector<uint8_t> block(static_cast<size_t>(WebSocket_FrameSize(static_cast<int64_t>(payload.size()), masked)));
    int64_t capacity = static_cast<int64_t>(block.size());
    WebSocket_WriteFrameOpcode(block.data(), &capacity, opcode, payload.data(), static_cast<int64_t>(payload.size()),
                               masked);
    return std::string(block.begin(), block.end());
}

std::string Reliable(uint32_t kind, uint32_t id, const std::string& body) {
    uint8_t head[12];
    NetPacket_WriteWord(head + 4, kind);
    NetPacket_WriteWord(head + 8, id);
    std::string bytes = std::string(reinterpret_cast<char*>(head), 12) + body;
    NetPacket_WriteWord(reinterpret_cast<uint8_t*>(bytes.data()),
                        CRC32_Buffer(bytes.data() + 4, static_cast<int64_t>(bytes.size()) - 4));
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    CRC32_InitTable();
    const std::string folder = argv[1];
    int index = 0;
    Write(folder, index++, 0, Packet("hello") + Packet(std::string(300, 'x')) + "raw tail");
    Write(folder, index++, 0, Packet("") + std::string("\xDE\xC0\xAD\xDE\x2C\0\0\0\x10\0\0\0abcd", 16));
    Write(folder, index++, 1, Frame(1, "one ", true) + Frame(9, "ping", true) + Frame(0, "two", true));
    Write(folder, index++, 1, Frame(2, std::string(70000, 'b'), false) + Frame(8, "\x03\xe8", true));
    Write(folder, index++, 2,
          "GET /chat HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
    Write(folder, index++, 3, Reliable(1, 5, "payload"));
    Write(folder, index++, 3, Reliable(2, 6, std::string("\x05\0\0\0\x07\0\0\0", 8)));
    const std::string upgrade = "GET /chat HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    const std::string answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                               "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n";
    Write(folder, index++, 4, Packet("hello") + "raw bytes" + Packet(std::string(200, 'r')) + "\xDE\xC0");
    Write(folder, index++, 4, "short");
    Write(folder, index++, 5, Packet("one") + Packet("") + Packet(std::string(500, 'p')));
    Write(folder, index++, 6, Frame(2, "binary", true) + Frame(1, "text", true) + Frame(9, "ping", true) +
                                  Frame(0, "more", true) + Frame(8, "\x03\xe8", true));
    Write(folder, index++, 6, upgrade + Frame(2, "after my own request", true), true);
    Write(folder, index++, 7, Frame(2, Packet("inside"), true) + Frame(2, Packet("cut in").substr(0, 9), true) +
                                  Frame(2, Packet("cut in").substr(9), true));
    Write(folder, index++, 8, Frame(2, "from the server", false) + Frame(1, "text", false) + Frame(9, "", false) +
                                  Frame(8, "\x03\xe8", false));
    Write(folder, index++, 8, answer + Frame(2, Packet("packed"), false), true);
    return 0;
}
