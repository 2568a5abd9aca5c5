#include "io/net/net_world.h"
#include "support/console_capture.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using nettest::NetEvent;
using nettest::TakeEvents;

// A WebSocket client in Debian's python3-websockets (hence /usr/bin/python3) for the server tests: it connects to the engine's WebSocket
// server and prints what it sees, one line per step. Mode "raw" talks plain messages; "engine" runs the
// engine's handshake inside binary messages and then sends a packet; "close" closes the connection;
// "wait-close" waits for the server to close it; "stall FILE" reads nothing until FILE exists (its
// receive buffer kept small), then prints every message until the server closes. The closing modes
// print "closed" with the status code the server sent (1006 when it sent none).
constexpr const char* kPeerScript = R"PY(
import asyncio
import os
import socket
import struct
import sys

import websockets

port, mode = int(sys.argv[1]), sys.argv[2]
ANSWER = struct.pack("<IIII", 0xCAFEBABE, 0xDEAFBEAD, 16, 0)
REPLY = struct.pack("<III", 0xF00DBEEB, 0xC0DEFACE, 12)


def describe(message):
    kind = "text" if isinstance(message, str) else "binary"
    data = message.encode() if isinstance(message, str) else message
    return f"{kind} {len(data)} {data[:24]!r}"


async def print_until_closed(ws):
    try:
        while True:
            message = await asyncio.wait_for(ws.recv(), 20)
            whole = message == message[:1] * len(message)
            print("frame", len(message), chr(message[0]), "whole" if whole else "mixed", flush=True)
    except websockets.ConnectionClosed:
        pass
    print("closed", ws.close_code, flush=True)


async def stall(resume):
    # A small receive buffer and a queue of one message: the connection backs up at once. No keep-alive
    # pings: their answers wait behind the backed-up frames, and a late answer would drop the connection.
    sock = socket.socket()
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 32768)
    sock.connect(("127.0.0.1", port))
    async with websockets.connect(f"ws://127.0.0.1:{port}/game", sock=sock, max_size=None, max_queue=1,
                                  read_limit=32768, compression=None, close_timeout=5,
                                  ping_interval=None) as ws:
        while not os.path.exists(resume):
            await asyncio.sleep(0.01)
        await print_until_closed(ws)


async def main():
    if mode == "stall":
        await stall(sys.argv[3])
        return
    async with websockets.connect(f"ws://127.0.0.1:{port}/game", max_size=None, compression=None, close_timeout=5) as ws:
        if mode == "close":
            await ws.close()
            print("closed", ws.close_code, flush=True)
            return
        if mode == "wait-close":
            await print_until_closed(ws)
            return
        if mode == "engine":
            greeting = await asyncio.wait_for(ws.recv(), 5)
            print("greeting", describe(greeting), flush=True)
            await ws.send(ANSWER)
            reply = await asyncio.wait_for(ws.recv(), 5)
            print("reply ok" if reply == REPLY else "reply bad", flush=True)
            await ws.send(struct.pack("<III", 0xDEADC0DE, 12, 6) + b"packet")
        else:
            await ws.send("hello text")
            await ws.send(b"B" * 5000)
            await ws.send(["one ", "two ", "three"])
            pong = await ws.ping(b"ping!")
            await asyncio.wait_for(pong, 5)
            print("pong", flush=True)
        for _ in range(2):
            print("got", describe(await asyncio.wait_for(ws.recv(), 5)), flush=True)
    print("closed", flush=True)


asyncio.run(main())
)PY";

class WebSocketServer : public nettest::NetWorld {
  protected:
    void SetUp() override {
        NetWorld::SetUp();
        char path[] = "/tmp/ws_peer_XXXXXX";
        const int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        close(fd);
        m_script = path;
        std::ofstream(m_script) << kPeerScript;
    }
    void TearDown() override {
        std::remove(m_script.c_str());
        NetWorld::TearDown();
    }

    // Runs the peer against the port while the network runs; its output. The pipe is read below stdio:
    // a stdio read holds the stream's lock while it waits for the peer's next line, and capturing the
    // console (DebugConsoleOutput) flushes every stream, so it would wait for that lock and stop the
    // test's network steps until the peer printed again.
    std::future<std::string> StartPeer(int port, const std::string& mode) {
        const std::string command = "/usr/bin/python3 " + m_script + " " + std::to_string(port) + " " + mode + " 2>&1";
        return std::async(std::launch::async, [command] {
            std::string output;
            if (FILE* pipe = popen(command.c_str(), "r")) {
                char block[512];
                ssize_t got = 0;
                while ((got = read(fileno(pipe), block, sizeof block)) > 0 || (got < 0 && errno == EINTR))
                    if (got > 0) output.append(block, static_cast<size_t>(got));
                pclose(pipe);
            }
            return output;
        });
    }
    static bool Finished(std::future<std::string>& peer) {
        return peer.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
    }
    // Pumps until count events arrived or the peer finished; the connecting client's socket goes to client.
    bool CollectEvents(std::future<std::string>& peer, size_t count, std::vector<NetEvent>* events, int* client) {
        return PumpUntil([&] {
            for (const NetEvent& event : TakeEvents()) {
                events->push_back(event);
                if (event.type == 1) *client = event.socket;
            }
            return events->size() >= count || Finished(peer);
        });
    }
    // A plain client that upgrades to WebSocket; its descriptor goes to fd. The server's socket for it,
    // -1 when no connection event came.
    int UpgradePlainClient(int server, int* fd) {
        *fd = PlainConnect(ServerPort(server));
        SendPlain(*fd, "GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: k\r\n\r\n");
        int client = -1;
        PumpUntil([&] {
            for (const NetEvent& event : TakeEvents())
                if (event.type == 1) client = event.socket;
            return client >= 0;
        });
        return client;
    }
    // Pumps until the server closes the plain client's connection; what it sent, or nullopt when it
    // was not closed.
    static std::optional<std::string> ReceiveUntilClosed(int fd) {
        std::string received;
        const bool closed = PumpUntil([&] {
            char block[4096];
            const int32_t got = PlatformSocket_Recv(fd, block, sizeof block, kPlatformRecvDontWait);
            if (got > 0) received.append(block, static_cast<size_t>(got));
            return got == 0;
        });
        if (!closed) return std::nullopt;
        return received;
    }
    double SendRaw(int socket, const std::string& bytes, int options) {
        return CallBuiltinNumber("network_send_raw",
                                 Reals({double(socket), double(Buffer(bytes)), double(bytes.size()), double(options)}));
    }
    double SendPacket(int socket, const std::string& bytes) {
        return CallBuiltinNumber("network_send_packet", Reals({double(socket), double(Buffer(bytes)), double(bytes.size())}));
    }
    int CreateServer(bool raw) {
        return static_cast<int>(
            CallBuiltinNumber(raw ? "network_create_server_raw" : "network_create_server", Reals({6, 0, 4})));
    }
    // Pumps (collecting events) until the peer has finished.
    std::vector<NetEvent> RunUntilFinished(std::future<std::string>& peer, std::vector<NetEvent>& events) {
        // Ends when the peer does; the bound only stops a peer that hangs (8 MiB through a peer that
        // stalled took close to a minute on a busy machine).
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!Finished(peer) && std::chrono::steady_clock::now() < end) {
            Pump();
            for (const NetEvent& event : TakeEvents())
                events.push_back(event);
        }
        Pump(20);
        for (const NetEvent& event : TakeEvents())
            events.push_back(event);
        return events;
    }

    std::string m_script;
};

TEST_F(WebSocketServer, RawServerTalksToARealClient) {
    const int server = CreateServer(true);
    ASSERT_GE(server, 0);
    std::future<std::string> peer = StartPeer(ServerPort(server), "raw");
    std::vector<NetEvent> events;
    int client = -1;
    ASSERT_TRUE(CollectEvents(peer, 4, &events, &client)) << peer.get();
    ASSERT_GE(client, 0);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[1].bytes, "hello text");
    EXPECT_EQ(events[1].messageType, 2);
    EXPECT_EQ(events[2].size, 5000);
    EXPECT_EQ(events[2].bytes, std::string(5000, 'B'));
    EXPECT_EQ(events[2].messageType, 1);
    EXPECT_EQ(events[3].bytes, "one two three");
    EXPECT_EQ(events[3].messageType, 2);

    EXPECT_EQ(SendRaw(client, "text back", 2), 9);
    EXPECT_EQ(SendPacket(client, std::string(70000, 'p')), 70000);
    events.clear();
    const std::string output = DebugConsoleOutput([&] { RunUntilFinished(peer, events); });
    const std::string said = peer.get();
    EXPECT_NE(said.find("pong"), std::string::npos) << said;
    EXPECT_NE(said.find("got text 9 b'text back'"), std::string::npos) << said;
    EXPECT_NE(said.find("got binary 70012 b'\\xde\\xc0\\xad\\xde\\x0c\\x00\\x00\\x00p\\x11\\x01\\x00"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("closed"), std::string::npos) << said;
    EXPECT_NE(output.find("Connection closed, error code 1000."), std::string::npos) << output;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, 2);
    EXPECT_EQ(events[0].socket, client);
    // The connection is gone: sending to it fails.
    EXPECT_EQ(SendRaw(client, "late", 1), -1);
}

TEST_F(WebSocketServer, SendingAfterThePeerClosedFailsAndIsLogged) {
    const int server = CreateServer(true);
    int fd = -1;
    const int client = UpgradePlainClient(server, &fd);
    ASSERT_GE(client, 0);
    PlatformSocket_SetLinger(fd, true, 0);
    ClosePlain(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string output = DebugConsoleOutput([&] {
        double result = 0;
        for (int i = 0; i < 3 && result >= 0; ++i)
            result = SendRaw(client, "after close", 1);
        EXPECT_EQ(result, -1);
    });
    EXPECT_NE(output.find("WebSocket frame could not be sent whole"), std::string::npos) << output;
}

TEST_F(WebSocketServer, EngineServerRunsTheHandshakeInsideMessages) {
    const int server = CreateServer(false);
    std::future<std::string> peer = StartPeer(ServerPort(server), "engine");
    std::vector<NetEvent> events;
    int client = -1;
    ASSERT_TRUE(CollectEvents(peer, 2, &events, &client));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, 1);
    EXPECT_EQ(events[1].bytes, "packet");
    EXPECT_EQ(events[1].messageType, 1);
    SendPacket(client, "one");
    SendRaw(client, "two", 1);
    events.clear();
    RunUntilFinished(peer, events);
    const std::string said = peer.get();
    EXPECT_NE(said.find("greeting binary 18"), std::string::npos) << said;
    EXPECT_NE(said.find("reply ok"), std::string::npos) << said;
    EXPECT_NE(said.find("got binary 15"), std::string::npos) << said;
    EXPECT_NE(said.find("got binary 3 b'two'"), std::string::npos) << said;
}

// Whatever one read brings is cut into frames: several frames in one read are several events, a frame
// whose header and payload are cut across reads (a Close among them) is taken once its rest has come.
TEST_F(WebSocketServer, FramesAreCutFromWhateverEachReadBrings) {
    const int server = CreateServer(true);
    int fd = -1;
    const int client = UpgradePlainClient(server, &fd);
    ASSERT_GE(client, 0);
    auto frame = [](const std::string& payload, bool text) {
        std::string bytes(static_cast<size_t>(WebSocket_FrameSize(static_cast<int64_t>(payload.size()), true)), '\0');
        int64_t capacity = static_cast<int64_t>(bytes.size());
        EXPECT_TRUE(WebSocket_WriteFrame(reinterpret_cast<uint8_t*>(bytes.data()), &capacity, payload.data(),
                                         static_cast<int64_t>(payload.size()), true, text));
        return bytes;
    };
    std::string large(40000, '\0');
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i % 251);
    const std::string big = frame(large, false);
    const qxSocket* socket = Socket_Find(client);
    ASSERT_NE(socket, nullptr);
    std::vector<NetEvent> events;
    auto collect = [&] {
        for (const NetEvent& event : TakeEvents())
            events.push_back(event);
    };
    // Two frames and the first 3 bytes of the third (its length cut in the middle) in one send.
    SendPlain(fd, frame("one", true) + frame("two", false) + big.substr(0, 3));
    ASSERT_TRUE(PumpUntil([&] {
        collect();
        return events.size() == 2 && socket->frameReader.Held() == 3;
    }));
    SendPlain(fd, big.substr(3, 30000));
    ASSERT_TRUE(PumpUntil([&] { return socket->frameReader.Held() == 30003; }));
    collect();
    EXPECT_EQ(events.size(), 2u);
    SendPlain(fd, big.substr(30003) + frame("last", true));
    ASSERT_TRUE(PumpUntil([&] {
        collect();
        return events.size() >= 4;
    }));
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].bytes, "one");
    EXPECT_EQ(events[0].messageType, 2);
    EXPECT_EQ(events[1].bytes, "two");
    EXPECT_EQ(events[1].messageType, 1);
    EXPECT_EQ(events[2].size, 40000);
    EXPECT_TRUE(events[2].bytes == large);
    EXPECT_EQ(events[3].bytes, "last");
    EXPECT_EQ(socket->frameReader.Held(), 0u);

    // A Close cut across reads right behind a data frame: the frame is an event, and once the Close's
    // rest has come it is answered with its code and the client leaves with a disconnect event.
    std::string close(8, '\0');
    int64_t capacity = static_cast<int64_t>(close.size());
    ASSERT_TRUE(WebSocket_WriteFrameOpcode(reinterpret_cast<uint8_t*>(close.data()), &capacity, kWsClose, "\x03\xe8",
                                           2, true));
    events.clear();
    SendPlain(fd, frame("after", true) + close.substr(0, 3));
    ASSERT_TRUE(PumpUntil([&] {
        collect();
        return events.size() == 1 && socket->frameReader.Held() == 3;
    }));
    EXPECT_EQ(events[0].bytes, "after");
    SendPlain(fd, close.substr(3));
    ASSERT_TRUE(PumpUntil([&] {
        collect();
        return events.size() == 2;
    }));
    EXPECT_EQ(events[1].type, 2);
    EXPECT_EQ(events[1].socket, client);
    const std::optional<std::string> received = ReceiveUntilClosed(fd); // the upgrade response, then the answer
    ASSERT_TRUE(received.has_value());
    EXPECT_TRUE(received->ends_with(std::string("\r\n\r\n\x88\x02\x03\xe8", 8))) << *received;
    ClosePlain(fd);
}

// A frame of an opcode the protocol does not define fails the connection: the server answers with a
// Close of 1002 and drops the client. The peer's frame is masked, as a client's always is, 1,000 bytes
// long and cut across two reads; in the middle of its bytes lie those of a 5-byte binary frame, which
// must never reach the game as a message.
TEST_F(WebSocketServer, AFrameOfAnUnknownOpcodeFailsTheConnection) {
    const int server = CreateServer(true);
    int fd = -1;
    const int client = UpgradePlainClient(server, &fd);
    ASSERT_GE(client, 0);
    std::string frame = std::string("\x83\xFE\x03\xE8\x11\x22\x33\x44", 8) + std::string(1000, '\0');
    frame.replace(8 + 600, 7, "\x82\x05" "fake!");
    std::vector<NetEvent> events;
    auto dropped = [&] {
        for (const NetEvent& event : TakeEvents())
            events.push_back(event);
        return std::any_of(events.begin(), events.end(), [](const NetEvent& event) { return event.type == 2; });
    };
    const std::string output = DebugConsoleOutput([&] {
        SendPlain(fd, frame.substr(0, 8 + 500));
        if (!PumpUntil(dropped)) {
            SendPlain(fd, frame.substr(8 + 500) + MaskedFrame("good"));
            Pump(20);
            dropped();
        }
    });
    EXPECT_NE(output.find("Unknown WebSocket opcode 3 (header is 0x83"), std::string::npos) << output;
    for (const NetEvent& event : events)
        EXPECT_NE(event.type, 3) << "a message the peer never sent: " << event.bytes;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, 2);
    EXPECT_EQ(events[0].socket, client);
    const std::optional<std::string> received = ReceiveUntilClosed(fd); // the upgrade response, then the Close
    ASSERT_TRUE(received.has_value());
    EXPECT_TRUE(received->ends_with(std::string("\r\n\r\n\x88\x02\x03\xea", 8))) << *received;
}

TEST_F(WebSocketServer, BadUpgradeRequestsDropTheClient) {
    const int server = CreateServer(true);
    const int fd = PlainConnect(ServerPort(server));
    const std::string output = DebugConsoleOutput([&] {
        SendPlain(fd, "GET / HTTP/1.1\r\nUpgrade: websocket\r\nconnection: Upgrade\r\nSec-WebSocket-Key: abc\r\n\r\n");
        ASSERT_TRUE(PumpUntil([&] { return PlatformSocket_PeerClosed(fd); }));
        const int other = PlainConnect(ServerPort(server));
        SendPlain(other, std::string("\x16\x03\x01", 3));
        ASSERT_TRUE(PumpUntil([&] { return PlatformSocket_PeerClosed(other); }));
    });
    EXPECT_NE(output.find("WS handshake failed ('Connection' was not sent).\n"), std::string::npos) << output;
    EXPECT_NE(output.find("WS handshake failed (first packet isn't a HTTP request).\n"), std::string::npos);
    EXPECT_NE(output.find("Request data: 16 03 01\n"), std::string::npos) << output;
    for (const NetEvent& event : TakeEvents())
        EXPECT_NE(event.type, 1);
}

TEST_F(WebSocketServer, AFrameAboveTheCapDropsTheConnection) {
    const int server = CreateServer(true);
    const int fd = PlainConnect(ServerPort(server));
    SendPlain(fd, "GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
    const std::string response = ReadPlain(fd, 129);
    EXPECT_NE(response.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n"), std::string::npos)
        << response;
    ASSERT_TRUE(PumpUntil([&] { return !TakeEvents().empty(); }));
    SendPlain(fd, std::string("\x82\xff\x00\x00\x01\x00\x00\x00\x00\x00\x01\x02\x03\x04", 14));
    ASSERT_TRUE(PumpUntil([&] { return PlatformSocket_PeerClosed(fd); }));
    const std::vector<NetEvent> events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, 2);
}

// The closing handshake with a real client, whichever side starts it: the server's Close (on destroy)
// and its answer to the client's Close both carry 1000, and the server's side of the connection ends
// with a disconnect event when the client closed.
TEST_F(WebSocketServer, ClosingFromEitherSideCompletesTheHandshake) {
    for (const bool engineCloses : {true, false}) {
        SCOPED_TRACE(engineCloses ? "the engine closes" : "the client closes");
        const int server = CreateServer(true);
        std::future<std::string> peer = StartPeer(ServerPort(server), engineCloses ? "wait-close" : "close");
        std::vector<NetEvent> events;
        int client = -1;
        ASSERT_TRUE(CollectEvents(peer, 1, &events, &client));
        ASSERT_GE(client, 0);
        if (engineCloses) CallBuiltin("network_destroy", Reals({double(client)}));
        events.clear();
        RunUntilFinished(peer, events);
        EXPECT_NE(peer.get().find("closed 1000"), std::string::npos);
        if (!engineCloses) {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].type, 2);
            EXPECT_EQ(events[0].socket, client);
        }
        CallBuiltin("network_destroy", Reals({double(server)}));
    }
}

// A client that stops reading backs the connection up: every send still answers at once with its
// whole size (a blocking send would wait out the write time-out), the rest waits queued on the socket,
// and once the client reads again it gets every frame whole and in order, then the Close of the
// destroy that came while the frames were still queued.
TEST_F(WebSocketServer, AClientThatStopsReadingGetsEveryFrameWholeOnceItResumes) {
    const int server = CreateServer(true);
    const std::string resume = m_script + ".resume";
    std::future<std::string> peer = StartPeer(ServerPort(server), "stall " + resume);
    std::vector<NetEvent> events;
    int client = -1;
    ASSERT_TRUE(CollectEvents(peer, 1, &events, &client));
    ASSERT_GE(client, 0);
    qxSocket* socket = Socket_Find(client);
    const int sendBuffer = 32768;
    setsockopt(socket->handle, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    // A write time-out far past the bound below: sends that waited it out could not pass on a busy machine.
    ASSERT_EQ(CallBuiltinNumber("network_set_timeout", Reals({double(client), 0, 120000})), 0);

    constexpr int kFrames = 8, kSize = 1 << 20;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i)
        EXPECT_EQ(SendRaw(client, std::string(kSize, static_cast<char>('a' + i)), 1), kSize);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_GT(socket->sendQueue.Size(), size_t{kFrames - 3} * kSize);
    Pump(10);
    CallBuiltin("network_destroy", Reals({double(client)}));
    std::ofstream(resume) << "go";
    RunUntilFinished(peer, events);
    std::remove(resume.c_str());

    std::string expected;
    for (int i = 0; i < kFrames; ++i)
        expected += "frame " + std::to_string(kSize) + " " + static_cast<char>('a' + i) + " whole\n";
    expected += "closed 1000\n";
    EXPECT_EQ(peer.get(), expected);
}

} // namespace
