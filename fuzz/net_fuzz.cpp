// The network layer's readers over any bytes: the packet stream splitter fed in chunks of varying
// size, the WebSocket frame reader fed the same way, the upgrade request check and the reliable-UDP
// datagram check. Each must take or refuse every input without a crash, a hang, or a read or write
// outside the bytes it was given; the splitter must neither lose nor invent a byte.
//
// Built from the readers' own sources, without the engine.
//
// Input: byte 0 picks the reader, byte 1 seeds the chunk sizes, the rest is what arrives.
#include "base/numbers/crc32.h"
#include "io/net/net_packet.h"
#include "io/net/net_rudp.h"
#include "io/net/websocket_frame.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Chunk sizes from a small generator seeded by the input.
struct Chunks {
    uint32_t state;
    size_t Next() {
        state = state * 1103515245u + 12345u;
        return 1 + (state >> 16) % 97;
    }
};

void SplitPackets(const uint8_t* bytes, size_t size, Chunks chunks) {
    PacketStream stream;
    std::string pieces;
    size_t at = 0;
    while (at < size) {
        const size_t take = std::min(chunks.Next(), size - at);
        stream.Feed(bytes + at, take, true, [&](const uint8_t* piece, int32_t length) {
            if (length <= 0 && size > 0) std::abort();
            pieces.append(reinterpret_cast<const char*>(piece), static_cast<size_t>(length));
            return true;
        });
        at += take;
    }
    if (pieces.size() + stream.Held() != size) std::abort();
    if (pieces.compare(0, pieces.size(), reinterpret_cast<const char*>(bytes), pieces.size()) != 0) std::abort();
}

void ReadFrames(const uint8_t* bytes, size_t size, Chunks chunks) {
    WebSocketFrameReader reader;
    size_t at = 0;
    while (at < size) {
        const size_t take = std::min(chunks.Next(), size - at);
        reader.Feed(bytes + at, take);
        at += take;
        for (;;) {
            const WebSocketEvent event = reader.Next();
            if (event.kind == WebSocketEvent::kNeedMore) break;
            if (event.kind == WebSocketEvent::kTooLarge) return;
            if (event.size > 0) {
                volatile uint8_t sum = 0;
                for (size_t i = 0; i < event.size; ++i)
                    sum = sum + event.payload[i];
            }
        }
    }
}

} // namespace

// The base64 encoder reports a buffer too small through the script error path; the accept value's
// buffer is always large enough, so a report is a fault.
void Code_RaiseError(const char*, ...) {
    std::abort();
}
void Code_RaiseErrorText(const char*) {
    std::abort();
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    CRC32_InitTable();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t which = data[0] % 4;
    Chunks chunks{data[1]};
    const uint8_t* bytes = data + 2;
    const size_t length = size - 2;
    switch (which) {
    case 0: SplitPackets(bytes, length, chunks); break;
    case 1: ReadFrames(bytes, length, chunks); break;
    case 2: {
        std::string key;
        if (WebSocket_CheckUpgrade(bytes, length, &key) == nullptr) WebSocket_UpgradeResponse(key);
        break;
    }
    default: {
        const RudpDatagram kind = RUDP_CheckDatagram(bytes, static_cast<int32_t>(length));
        if (kind != kRudpBadCrc && kind != kRudpMalformed && length < 8) std::abort();
        break;
    }
    }
    return 0;
}
