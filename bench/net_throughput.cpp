// Echo round trips over loopback, one program, one thread: a payload goes out and comes back whole.
//   Plain: two connected TCP sockets, each side reading exactly what the other wrote (the peer).
//   EnginePackets: a plain client sending packets to the engine's server (handshake done), which
//     answers through the frame's network work, data events with their maps and buffers, and the
//     async phase.
//   EngineBothEnds: the same between an engine client socket and an engine server.
//   WebSocket: a plain client speaking masked frames to the engine's WebSocket server, which answers
//     through the same frame work and events.
// Payloads of 64 bytes and 16 KB; bytes per second count both directions.
#include "builtins/ds/ds_tables.h"
#include "io/async_queue.h"
#include "io/net/net_packet.h"
#include "io/net/net_server.h"
#include "io/net/net_socket.h"
#include "io/net/net_table.h"
#include "io/net/websocket_frame.h"
#include "platform/net/platform_socket.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

PlatformAddress Loopback(uint16_t port) {
    uint32_t ip = 0;
    PlatformSocket_Resolve("127.0.0.1", &ip);
    return PlatformAddress{ip, port};
}

void SendAll(PlatformSocketHandle fd, const void* bytes, size_t size) {
    const auto* at = static_cast<const uint8_t*>(bytes);
    while (size > 0) {
        const int32_t sent = PlatformSocket_Send(fd, at, static_cast<int32_t>(size), 0);
        if (sent <= 0) std::abort();
        at += sent;
        size -= static_cast<size_t>(sent);
    }
}

void ReadAll(PlatformSocketHandle fd, void* block, size_t size) {
    auto* at = static_cast<uint8_t*>(block);
    while (size > 0) {
        const int32_t got = PlatformSocket_Recv(fd, at, static_cast<int32_t>(size), 0);
        if (got <= 0) std::abort();
        at += got;
        size -= static_cast<size_t>(got);
    }
}

// A connected pair of loopback TCP sockets.
void PlainPair(PlatformSocketHandle* client, PlatformSocketHandle* server) {
    const PlatformSocketHandle listener = PlatformSocket_Create(true);
    PlatformSocket_Bind(listener, Loopback(0));
    PlatformSocket_Listen(listener, 1);
    PlatformAddress local;
    PlatformSocket_LocalAddress(listener, &local);
    *client = PlatformSocket_Create(true);
    PlatformSocket_SetNoDelay(*client, true);
    if (PlatformSocket_Connect(*client, local) != 0) std::abort();
    *server = PlatformSocket_Accept(listener, nullptr);
    PlatformSocket_SetNoDelay(*server, true);
    PlatformSocket_Close(listener);
}

// Waits until the socket has something to read (as a game's next frame comes after the bytes have
// arrived), then runs the frame's network work until something was posted, and delivers it.
void AwaitEvent(const qxSocket* receiver) {
    uint8_t readable = 0;
    PlatformSocket_PollReadable(&receiver->handle, 1, &readable, -1);
    int32_t highest = -1, length = 0;
    while (DS_CountMaps(&highest, &length) == 0)
        Network_Process();
    HTTP_ProcessAsync();
}

void Plain(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> payload(size, 0x5A), block(size);
    PlatformSocketHandle client, server;
    PlainPair(&client, &server);
    for (auto _ : state) {
        SendAll(client, payload.data(), size);
        ReadAll(server, block.data(), size);
        SendAll(server, block.data(), size);
        ReadAll(client, block.data(), size);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size * 2));
    PlatformSocket_Close(client);
    PlatformSocket_Close(server);
}

// The engine server's id, the client socket's id and the accepted client's id.
struct EnginePair {
    int32_t server = -1, client = -1, accepted = -1;
};

// The server, and with engineClient an engine client socket connected to it.
EnginePair ConnectEngine(int32_t type, bool raw, bool engineClient) {
    EnginePair pair;
    pair.server = Socket_AllocSlot();
    auto* server = new qxServer(raw);
    server->SetSocketId(pair.server);
    if (server->Start(type, 0, 4, false) != 0) std::abort();
    Socket_Slot(pair.server)->server = server;
    if (!engineClient) return pair;
    pair.client = Socket_AllocSlot();
    auto* client = new qxSocket(eSocketType_tcp);
    client->socketId = pair.client;
    client->AllocReceiveBlock(65536);
    Socket_Slot(pair.client)->socket = client;
    if (client->ConnectWrap("127.0.0.1", server->port, true) != 0) std::abort();
    pair.accepted = pair.client + 1;
    HTTP_ProcessAsync();
    return pair;
}

void EngineBothEnds(benchmark::State& state) {
    const int32_t size = static_cast<int32_t>(state.range(0));
    std::vector<uint8_t> payload(static_cast<size_t>(size), 0x5A);
    const EnginePair pair = ConnectEngine(eSocketType_tcp, false, true);
    qxSocket* client = Socket_Find(pair.client);
    qxSocket* accepted = Socket_Find(pair.accepted);
    for (auto _ : state) {
        client->SendPacket(payload.data(), size);
        AwaitEvent(accepted);
        accepted->SendPacket(payload.data(), size);
        AwaitEvent(client);
    }
    state.SetBytesProcessed(state.iterations() * size * 2);
    Network_Shutdown();
}

void EnginePackets(benchmark::State& state) {
    const int32_t size = static_cast<int32_t>(state.range(0));
    std::vector<uint8_t> packet(static_cast<size_t>(size) + kPacketHeaderSize, 0x5A), reply(packet.size());
    NetPacket_WriteHeader(packet.data(), size);
    const EnginePair pair = ConnectEngine(eSocketType_tcp, false, false);
    const PlatformSocketHandle fd = PlatformSocket_Create(true);
    PlatformSocket_SetNoDelay(fd, true);
    if (PlatformSocket_Connect(fd, Loopback(static_cast<uint16_t>(Socket_Find(pair.server)->port))) != 0) std::abort();
    const int32_t accepted = pair.server + 1;
    while (Socket_Find(accepted) == nullptr)
        Network_Process();
    uint8_t greeting[kHandshakeGreetingSize], answer[kHandshakeAnswerSize], handshakeReply[kHandshakeReplySize];
    ReadAll(fd, greeting, sizeof greeting);
    NetPacket_MakeHandshakeAnswer(answer);
    SendAll(fd, answer, sizeof answer);
    AwaitEvent(Socket_Find(accepted)); // the connect event
    ReadAll(fd, handshakeReply, sizeof handshakeReply);
    for (auto _ : state) {
        SendAll(fd, packet.data(), packet.size());
        AwaitEvent(Socket_Find(accepted));
        Socket_Find(accepted)->SendPacket(packet.data() + kPacketHeaderSize, size);
        ReadAll(fd, reply.data(), reply.size());
    }
    state.SetBytesProcessed(state.iterations() * size * 2);
    PlatformSocket_Close(fd);
    Network_Shutdown();
}

void WebSocket(benchmark::State& state) {
    const int32_t size = static_cast<int32_t>(state.range(0));
    std::vector<uint8_t> payload(static_cast<size_t>(size), 0x5A);
    const EnginePair pair = ConnectEngine(eSocketType_ws, true, false);
    const PlatformSocketHandle fd = PlatformSocket_Create(true);
    PlatformSocket_SetNoDelay(fd, true);
    if (PlatformSocket_Connect(fd, Loopback(static_cast<uint16_t>(Socket_Find(pair.server)->port))) != 0) std::abort();
    const std::string request = "GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
    SendAll(fd, request.data(), request.size());
    const int32_t accepted = pair.server + 1;
    // The upgrade request waits for the server to accept the client first.
    while (Socket_Find(accepted) == nullptr)
        Network_Process();
    AwaitEvent(Socket_Find(accepted)); // the connect event, once the 101 went out
    std::vector<uint8_t> response(129);
    ReadAll(fd, response.data(), response.size());
    std::vector<uint8_t> frame(static_cast<size_t>(WebSocket_FrameSize(size, true)));
    std::vector<uint8_t> reply(static_cast<size_t>(WebSocket_FrameSize(size, false)));
    for (auto _ : state) {
        int64_t capacity = static_cast<int64_t>(frame.size());
        (void)WebSocket_WriteFrame(frame.data(), &capacity, payload.data(), size, true, false);
        SendAll(fd, frame.data(), frame.size());
        AwaitEvent(Socket_Find(accepted));
        Socket_Find(accepted)->SendWebSocket(payload.data(), size, false, false);
        ReadAll(fd, reply.data(), reply.size());
    }
    state.SetBytesProcessed(state.iterations() * size * 2);
    PlatformSocket_Close(fd);
    Network_Shutdown();
}

} // namespace

BENCHMARK(Plain)->Arg(64)->Arg(16384)->UseRealTime();
BENCHMARK(EnginePackets)->Arg(64)->Arg(16384)->UseRealTime();
BENCHMARK(EngineBothEnds)->Arg(64)->Arg(16384)->UseRealTime();
BENCHMARK(WebSocket)->Arg(64)->Arg(16384)->UseRealTime();

int main(int argc, char** argv) {
    Winsock_Init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
