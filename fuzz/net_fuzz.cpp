// The network layer over any bytes a peer can send: the readers alone (the packet stream splitter and
// the WebSocket frame reader fed in chunks of varying size, the upgrade request check and the
// reliable-UDP datagram check), and the sockets of the network built-ins, as a game runs them, receiving
// the bytes from a plain loopback peer in chunks while the network's frame work runs between them: a
// raw TCP server, a TCP server of engine packets after the engine's handshake, a WebSocket server
// (plain messages or engine packets inside them) after the upgrade, and a WebSocket client after the
// server's answer. Every data event's buffer is read as a game reads async_load's buffer, then the
// events are delivered. Each must take or refuse every input without a crash, a hang, or a read or
// write outside the bytes it was given; no socket may deliver more than was sent, the splitter must
// neither lose nor invent a byte, and a raw server whose peer has gone must have delivered a short rest
// of what was sent (one that is no unfinished packet).
//
// Input: byte 0 picks the reader or socket, byte 1 seeds the chunk sizes (and, for the WebSocket
// sockets, its top bit sends the input's own upgrade request or answer in place of a right one), the
// rest is what arrives.
#include "fuzz_builtins.h"

#include "base/console/console.h"
#include "base/numbers/crc32.h"
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_tables.h"
#include "builtins/ds_functions/ds_builtins.h"
#include "io/async_queue.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"
#include "io/builtins/net_builtins.h"
#include "io/net/net_packet.h"
#include "io/net/net_rudp.h"
#include "io/net/net_socket.h"
#include "io/net/net_table.h"
#include "io/net/websocket_frame.h"
#include "platform/net/platform_socket.h"
#include "runtime/values/code_error.h"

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

// What the game got from its network events: the data events' bytes in order, their count, and
// whether the peer's connection ended.
struct Received {
    std::string bytes;
    size_t messages = 0;
    bool disconnected = false;
    int32_t client = -1; // a server's socket for the peer, from its connect event
};

// The events waiting in the asynchronous queue, read as a game reads async_load (a data event's buffer
// read to its size), then delivered, which frees them.
void TakeEvents(Received* got) {
    int32_t highest = -1, length = 0;
    DS_CountMaps(&highest, &length);
    RValue typeKey = FuzzText("type"), bufferKey = FuzzText("buffer"), sizeKey = FuzzText("size"),
           socketKey = FuzzText("socket");
    for (int32_t id = 0; id <= highest; ++id) {
        const CDS_Map* map = DS_MapTable.Get(id);
        const DsPair* type = map != nullptr ? map->Find(&typeKey) : nullptr;
        if (type == nullptr) continue;
        if (type->value.val == 1)
            if (const DsPair* socket = map->Find(&socketKey)) got->client = static_cast<int32_t>(socket->value.val);
        if (type->value.val == 2) got->disconnected = true;
        if (type->value.val != 3) continue;
        const DsPair* buffer = map->Find(&bufferKey);
        const DsPair* size = map->Find(&sizeKey);
        const IBuffer* block = buffer != nullptr ? Buffer_GetFromIndex(static_cast<int32_t>(buffer->value.val)) : nullptr;
        if (block == nullptr || size == nullptr || size->value.val < 0 || size->value.val > block->size) std::abort();
        got->bytes.append(reinterpret_cast<const char*>(block->data), static_cast<size_t>(size->value.val));
        ++got->messages;
    }
    RValue_FreeAndSetUndefined(&typeKey);
    RValue_FreeAndSetUndefined(&bufferKey);
    RValue_FreeAndSetUndefined(&sizeKey);
    RValue_FreeAndSetUndefined(&socketKey);
    HTTP_ProcessAsync();
}

void Pump(Received* got) {
    Network_Process();
    TakeEvents(got);
}

// The servers, made once: a raw TCP server, an engine-packet TCP server, and WebSocket servers of
// plain messages and of engine packets; and a plain listener for the WebSocket client.
struct Servers {
    int32_t raw = -1, framed = -1, webRaw = -1, webFramed = -1;
    PlatformSocketHandle listener = kInvalidSocket;
    uint16_t listenerPort = 0;
};
Servers s_servers;

PlatformAddress Loopback(uint16_t port) {
    uint32_t ip = 0;
    PlatformSocket_Resolve("127.0.0.1", &ip);
    return PlatformAddress{ip, port};
}

int32_t MakeServer(const char* name, int32_t type) {
    const int32_t id = static_cast<int32_t>(FuzzCallNumber(name, {FuzzNumber(type), FuzzNumber(0), FuzzNumber(4)}));
    if (id < 0) std::abort();
    return id;
}

// A plain peer's connection: its handle, closed when it goes.
struct Peer {
    PlatformSocketHandle fd = kInvalidSocket;
    Peer() = default;
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    ~Peer() {
        if (fd != kInvalidSocket) PlatformSocket_Close(fd);
    }
};

// What the peer has been sent, read until the text ends with the mark or a bound of frames passes.
std::string ReadUntil(PlatformSocketHandle fd, const std::string& mark, size_t atMost, Received* got) {
    std::string text;
    for (int frame = 0; frame < 200 && text.size() < atMost; ++frame) {
        char block[512];
        const int32_t available = PlatformSocket_BytesAvailable(fd);
        if (available > 0) {
            const int32_t read = PlatformSocket_Recv(
                fd, block, static_cast<int32_t>(std::min<size_t>({sizeof block, atMost - text.size(),
                                                                 static_cast<size_t>(available)})), 0);
            if (read <= 0) break;
            text.append(block, static_cast<size_t>(read));
            if (text.size() >= mark.size() && text.compare(text.size() - mark.size(), mark.size(), mark) == 0) break;
        } else {
            Pump(got);
        }
    }
    return text;
}

// Sends the bytes in chunks, the frame work running after each and a few times more at the end.
void Send(Peer& peer, const uint8_t* bytes, size_t size, Chunks chunks, Received* got) {
    for (size_t at = 0; at < size;) {
        const size_t take = std::min(chunks.Next(), size - at);
        if (PlatformSocket_Send(peer.fd, bytes + at, static_cast<int32_t>(take), 0) != static_cast<int32_t>(take)) break;
        at += take;
        Pump(got);
    }
    for (int frame = 0; frame < 3; ++frame)
        Pump(got);
}

// Ends the connection and runs the frame work until the other side saw it end (or a bound of frames
// passes).
void Close(Peer& peer, Received* got, bool endSeen) {
    PlatformSocket_ShutdownSend(peer.fd);
    for (int frame = 0; frame < 50 && !(endSeen && got->disconnected); ++frame)
        Pump(got);
    PlatformSocket_Close(peer.fd);
    peer.fd = kInvalidSocket;
    for (int frame = 0; frame < 3; ++frame)
        Pump(got);
}

void SendAndClose(Peer& peer, const uint8_t* bytes, size_t size, Chunks chunks, Received* got, bool endSeen) {
    Send(peer, bytes, size, chunks, got);
    Close(peer, got, endSeen);
}

void Connect(int32_t server, Peer* peer) {
    peer->fd = PlatformSocket_Create(true);
    if (PlatformSocket_Connect(peer->fd, Loopback(static_cast<uint16_t>(Socket_Find(server)->port))) != 0) std::abort();
}

// A raw server: what waits once everything was sent is an unfinished packet (a whole header at
// least), whose loss at the end is the peer's doing, or a shorter rest, raw data that the server must
// have delivered once the peer has gone.
void RawServer(const uint8_t* bytes, size_t size, Chunks chunks) {
    Received got;
    Peer peer;
    Connect(s_servers.raw, &peer);
    Send(peer, bytes, size, chunks, &got);
    std::string rest;
    if (const qxSocket* client = Socket_Find(got.client))
        rest.assign(reinterpret_cast<const char*>(client->packetRemainder.HeldBytes()), client->packetRemainder.Held());
    Close(peer, &got, true);
    if (got.bytes.size() > size) std::abort();
    if (!rest.empty() && rest.size() < kPacketHeaderSize &&
        (got.bytes.size() < rest.size() || got.bytes.compare(got.bytes.size() - rest.size(), rest.size(), rest) != 0))
        std::abort();
}

// An engine-packet server: the peer answers the greeting, then sends the bytes.
void FramedServer(const uint8_t* bytes, size_t size, Chunks chunks) {
    Received got;
    Peer peer;
    Connect(s_servers.framed, &peer);
    ReadUntil(peer.fd, std::string(reinterpret_cast<const char*>(kHandshakeGreeting), kHandshakeGreetingSize),
              kHandshakeGreetingSize, &got);
    uint8_t answer[kHandshakeAnswerSize];
    NetPacket_MakeHandshakeAnswer(answer);
    PlatformSocket_Send(peer.fd, answer, sizeof answer, 0);
    ReadUntil(peer.fd, "", kHandshakeReplySize, &got);
    SendAndClose(peer, bytes, size, chunks, &got, true);
    if (got.bytes.size() > size) std::abort();
}

// A WebSocket server: the peer sends a right upgrade request (or, when asked, the input holds its own)
// and reads the answer, then sends the bytes.
void WebSocketServer(const uint8_t* bytes, size_t size, Chunks chunks, bool framed, bool ownRequest) {
    Received got;
    Peer peer;
    Connect(framed ? s_servers.webFramed : s_servers.webRaw, &peer);
    if (!ownRequest) {
        const std::string request = "GET /game HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                                    "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                    "Sec-WebSocket-Version: 13\r\n\r\n";
        PlatformSocket_Send(peer.fd, request.data(), static_cast<int32_t>(request.size()), 0);
        ReadUntil(peer.fd, "\r\n\r\n", 4096, &got);
    }
    SendAndClose(peer, bytes, size, chunks, &got, true);
    if (got.bytes.size() > size) std::abort();
}

// The WebSocket client of a ws socket: the listener takes its connection, reads its request and sends
// the right answer (or, when asked, the input holds its own), then the bytes.
void WebSocketClientSocket(const uint8_t* bytes, size_t size, Chunks chunks, bool ownAnswer) {
    Received got;
    const double socket = FuzzCallNumber("network_create_socket", {FuzzNumber(eSocketType_ws)});
    const std::string url = "ws://127.0.0.1:" + std::to_string(s_servers.listenerPort) + "/game";
    RValue address = FuzzText(url);
    const double started = FuzzCallNumber("network_connect_raw_async", {FuzzNumber(socket), address, FuzzNumber(0)});
    RValue_FreeAndSetUndefined(&address);
    Peer peer;
    for (int frame = 0; started >= 0 && frame < 200 && peer.fd == kInvalidSocket; ++frame) {
        Pump(&got);
        PlatformAddress from;
        peer.fd = PlatformSocket_Accept(s_servers.listener, &from);
    }
    if (peer.fd != kInvalidSocket) {
        PlatformSocket_SetNonBlocking(peer.fd, false);
        const std::string request = ReadUntil(peer.fd, "\r\n\r\n", 4096, &got);
        std::string key;
        if (!ownAnswer && WebSocket_CheckUpgrade(reinterpret_cast<const uint8_t*>(request.data()), request.size(),
                                                 &key) == nullptr) {
            const std::string answer = WebSocket_UpgradeResponse(key);
            PlatformSocket_Send(peer.fd, answer.data(), static_cast<int32_t>(answer.size()), 0);
        }
        SendAndClose(peer, bytes, size, chunks, &got, false);
    }
    FuzzRun("network_destroy", {FuzzNumber(socket)});
    for (int frame = 0; frame < 3; ++frame)
        Pump(&got);
    if (got.bytes.size() > size) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ReleaseConsole().SetAvailable(false);
    DebugConsole().SetAvailable(false);
    g_CodeErrorsMuted = true;
    CRC32_InitTable();
    Function_Data_Structures_Init();
    Network_InitFunctions();
    Winsock_Init();
    s_servers.raw = MakeServer("network_create_server_raw", eSocketType_tcp);
    s_servers.framed = MakeServer("network_create_server", eSocketType_tcp);
    s_servers.webRaw = MakeServer("network_create_server_raw", eSocketType_ws);
    s_servers.webFramed = MakeServer("network_create_server", eSocketType_ws);
    s_servers.listener = PlatformSocket_Create(true);
    PlatformAddress local;
    if (PlatformSocket_Bind(s_servers.listener, Loopback(0)) != 0 || PlatformSocket_Listen(s_servers.listener, 4) != 0 ||
        PlatformSocket_LocalAddress(s_servers.listener, &local) != 0)
        std::abort();
    PlatformSocket_SetNonBlocking(s_servers.listener, true);
    s_servers.listenerPort = local.port;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t which = data[0] % 9;
    Chunks chunks{data[1]};
    const bool own = (data[1] & 0x80) != 0;
    const uint8_t* bytes = data + 2;
    const size_t length = size - 2;
    switch (which) {
    case 0: SplitPackets(bytes, length, chunks); break;
    case 1: ReadFrames(bytes, length, chunks); break;
    case 2: {
        // The accept value's buffer is always large enough: a script error from its encoder is a fault.
        std::string key;
        g_CodeErrorSeen = false;
        if (WebSocket_CheckUpgrade(bytes, length, &key) == nullptr) {
            WebSocket_UpgradeResponse(key);
            if (g_CodeErrorSeen) std::abort();
        }
        break;
    }
    case 3: {
        const RudpDatagram kind = RUDP_CheckDatagram(bytes, static_cast<int32_t>(length));
        if (kind != kRudpBadCrc && kind != kRudpMalformed && length < 8) std::abort();
        break;
    }
    case 4: RawServer(bytes, length, chunks); break;
    case 5: FramedServer(bytes, length, chunks); break;
    case 6: WebSocketServer(bytes, length, chunks, false, own); break;
    case 7: WebSocketServer(bytes, length, chunks, true, own); break;
    default: WebSocketClientSocket(bytes, length, chunks, own); break;
    }
    g_CodeErrorSeen = false;
    return 0;
}
