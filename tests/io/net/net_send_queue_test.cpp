// Sending to a peer that does not keep up: stream sends never wait and never cut a packet or a frame;
// what the socket does not take waits queued on it, and once the queue would pass its bound the
// connection takes no more sends and ends when what was queued has gone out.
#include "base/memory/memory_manager_control.h"
#include "io/net/net_world.h"
#include "support/console_capture.h"

#include <sys/socket.h>

namespace {

using nettest::NetEvent;
using nettest::TakeEvents;

constexpr int kSize = 1 << 20;

// A network clock that stands still: a connection that is ending never runs out of time to send.
int64_t FrozenClockForSendQueues() {
    return 1;
}

// A network clock moved by hand.
int64_t g_sendQueueClockNow = 0;
int64_t SteppedClockForSendQueues() {
    return g_sendQueueClockNow;
}

class NetSendQueue : public nettest::NetWorld {
  protected:
    void TearDown() override {
        for (int fd : m_peers)
            PlatformSocket_Close(fd);
        NetWorld::TearDown();
    }

    // A plain peer whose receive buffer is kept small, so that a connection backs up at once.
    int SlowPeer(int port) {
        const int fd = PlatformSocket_Create(true);
        const int size = 32768;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        EXPECT_EQ(PlatformSocket_Connect(fd, Loopback(port)), 0);
        PlatformSocket_SetReadTimeout(fd, 3000);
        m_peers.push_back(fd);
        return fd;
    }
    // A TCP socket of the table connected out to a plain listener whose accepted end (in *fd) keeps its
    // receive buffer small, so that the connection backs up at once; the socket's id.
    int ConnectedSocket(int* fd) {
        const int listener = PlatformSocket_Create(true);
        const int size = 32768;
        setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        EXPECT_EQ(PlatformSocket_Bind(listener, Loopback(0)), 0);
        EXPECT_EQ(PlatformSocket_Listen(listener, 1), 0);
        const int socket = static_cast<int>(CallBuiltinNumber("network_create_socket", Reals({0})));
        const double connected = CallBuiltinNumber(
            "network_connect_raw", {testvalues::Real(socket), Text("127.0.0.1"), testvalues::Real(LocalPort(listener))});
        *fd = PlatformSocket_Accept(listener, nullptr);
        PlatformSocket_Close(listener);
        if (connected != 0 || *fd < 0) return -1;
        PlatformSocket_SetReadTimeout(*fd, 3000);
        m_peers.push_back(*fd);
        setsockopt(Socket_Find(socket)->handle, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        return socket;
    }
    // The server's socket for the client that connects next (pumping until its connect event).
    static int NextClient() {
        int client = -1;
        PumpUntil([&] {
            for (const NetEvent& event : TakeEvents())
                if (event.type == 1) client = event.socket;
            return client >= 0;
        });
        const int size = 32768;
        if (client >= 0) setsockopt(Socket_Find(client)->handle, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        return client;
    }
    // Reads n bytes (pumping the network while none wait), or until the peer's end or twenty seconds.
    static std::string ReadAll(int fd, size_t n) {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (got.size() < n && std::chrono::steady_clock::now() < end) {
            if (PlatformSocket_BytesAvailable(fd) <= 0) {
                if (PlatformSocket_PeerClosed(fd)) break;
                Pump();
                continue;
            }
            char block[65536];
            const int32_t read = PlatformSocket_Recv(fd, block, static_cast<int32_t>(std::min(n - got.size(), sizeof block)), 0);
            if (read <= 0) break;
            got.append(block, static_cast<size_t>(read));
        }
        return got;
    }
    double Send(const char* builtin, int socket, const std::string& bytes) {
        return CallBuiltinNumber(builtin, Reals({double(socket), double(Buffer(bytes)), double(bytes.size())}));
    }

  private:
    std::vector<int> m_peers;
};

// Packets to a peer that stops reading: each send answers at once with its whole size (a blocking send
// would wait out the write time-out), raw bytes sent in between queue behind them, and once the peer
// reads again the stream holds every packet whole and in order.
TEST_F(NetSendQueue, PacketsToAStalledPeerArriveWholeAndInOrderOnceItReads) {
    const int server = static_cast<int>(CallBuiltinNumber("network_create_server_raw", Reals({0, 0, 4})));
    ASSERT_GE(server, 0);
    const int fd = SlowPeer(ServerPort(server));
    const int client = NextClient();
    ASSERT_GE(client, 0);
    // A write time-out far past the bound below: sends that waited it out could not pass on a busy machine.
    ASSERT_EQ(CallBuiltinNumber("network_set_timeout", Reals({double(client), 0, 120000})), 0);

    std::string expected;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 8; ++i) {
        const std::string payload(kSize, static_cast<char>('a' + i));
        EXPECT_EQ(Send("network_send_packet", client, payload), kSize + 12);
        expected += Packet(payload);
        if (i == 3) {
            EXPECT_EQ(Send("network_send_raw", client, "RAW!"), 4);
            expected += "RAW!";
        }
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_GT(Socket_Find(client)->sendQueue.Size(), size_t{6} * kSize);

    const std::string got = ReadAll(fd, expected.size());
    ASSERT_EQ(got.size(), expected.size());
    const auto differ = std::mismatch(got.begin(), got.end(), expected.begin());
    EXPECT_TRUE(differ.first == got.end()) << "the stream differs at byte " << (differ.first - got.begin());
    EXPECT_TRUE(Socket_Find(client)->sendQueue.Empty());
}

// A packet of which the socket took a part while the queue's memory for the rest was refused: the
// stream would go on with the packet cut, so the connection ends as one whose send failed.
TEST_F(NetSendQueue, APacketWhoseRestIsRefusedItsQueueEndsTheConnection) {
    int fd = -1;
    const int socket = ConnectedSocket(&fd);
    ASSERT_GE(socket, 0);
    const int buffer = Buffer(std::string(kSize, 'a'));
    const BuiltinFunctionPtr send = BuiltinByName("network_send_packet");
    RValue args[3] = {testvalues::Real(socket), testvalues::Real(buffer), testvalues::Real(kSize)};
    testvalues::Held result;
    bool threw = false;
    MemoryManager_SetThreadHeapCountdown(0);
    try {
        send(result.get(), nullptr, nullptr, 3, args);
    } catch (const std::bad_alloc&) {
        threw = true;
    }
    MemoryManager_SetThreadHeapCountdown(-1);
    ASSERT_TRUE(threw) << "the rest of the packet asks the queue for memory";
    const qxSocket* sent = Socket_Find(socket);
    ASSERT_NE(sent, nullptr);
    EXPECT_TRUE(sent->sendBroken) << "a cut packet went out and the connection goes on";
    EXPECT_TRUE(sent->sendQueue.Empty());
    EXPECT_EQ(Send("network_send_packet", socket, "next"), -1) << "a packet sent after the cut one";
}

// A peer that stops reading: sends are queued until the next one would take the queue past its bound.
// That send answers -1 with nothing of it queued, and so does every send after it; what was queued
// still reaches the peer whole and in order (the time for it frozen here), then the connection ends: a
// server's client with its disconnect event (over WebSocket behind a Close frame), a socket that
// connected out without an event. What the peer sent meanwhile and the engine never read changes none
// of it.
TEST_F(NetSendQueue, APeerThatStopsReadingGetsWhatWasQueuedWholeOnceTheQueuePassesItsBound) {
    struct Case {
        const char* name;
        int type;
        const char* builtin;
        bool fromServer;
    };
    for (const Case& test : {Case{"packets from a server over TCP", 0, "network_send_packet", true},
                             Case{"frames from a server over WebSocket", 6, "network_send_raw", true},
                             Case{"packets from a socket that connected out", 0, "network_send_packet", false}}) {
        SCOPED_TRACE(test.name);
        int fd = -1, sender = -1, owner = -1;
        if (test.fromServer) {
            owner = static_cast<int>(CallBuiltinNumber("network_create_server_raw", Reals({double(test.type), 0, 4})));
            ASSERT_GE(owner, 0);
            fd = SlowPeer(ServerPort(owner));
            if (test.type == 6)
                SendPlain(fd, "GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: k\r\n\r\n");
            sender = NextClient();
        } else {
            sender = owner = ConnectedSocket(&fd);
        }
        ASSERT_GE(sender, 0);
        Network_SetClock(FrozenClockForSendQueues);

        int accepted = 0;
        const std::string output = DebugConsoleOutput([&] {
            while (accepted < 64 && Send(test.builtin, sender, std::string(kSize, static_cast<char>('a' + accepted % 26))) > 0)
                ++accepted;
            EXPECT_EQ(Send(test.builtin, sender, "late"), -1);
        });
        // Requests the engine never reads (it ends a server's client before reading it again): unread
        // bytes must not turn the end of the connection into a reset that cuts what it still owes.
        if (test.fromServer) SendPlain(fd, test.type == 6 ? MaskedFrame("request") : Packet("request"));
        const int bound = static_cast<int>(kSocketSendQueueLimit / kSize);
        EXPECT_GE(accepted, bound - 1);
        EXPECT_LE(accepted, bound + 1);
        EXPECT_NE(output.find("the peer is not reading"), std::string::npos) << output;

        // The peer pauses once what is left fits the buffers of the connection, so that the engine has
        // handed its last bytes to the system before the peer reads them.
        std::string got = ReadAll(fd, static_cast<size_t>(accepted) * kSize - 60000);
        Pump(20);
        got += ReadAll(fd, size_t{64} * kSize);
        EXPECT_TRUE(PlatformSocket_PeerClosed(fd));
        if (test.type == 6) got.erase(0, got.find("\r\n\r\n") + 4);
        const nettest::ReceivedStream stream = test.type == 6 ? nettest::SplitFrames(got) : nettest::SplitPackets(got);
        ASSERT_EQ(stream.payloads.size(), static_cast<size_t>(accepted));
        for (int i = 0; i < accepted; ++i)
            EXPECT_TRUE(stream.payloads[i] == std::string(kSize, static_cast<char>('a' + i % 26))) << i;
        EXPECT_EQ(stream.cut, 0u);
        EXPECT_EQ(stream.closeCode, test.type == 6 ? 1000 : -1);

        const std::vector<NetEvent> events = TakeEvents();
        if (test.fromServer) {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].type, 2);
            EXPECT_EQ(events[0].socket, sender);
            EXPECT_EQ(Socket_Find(sender), nullptr);
        } else {
            EXPECT_TRUE(events.empty());
        }
        Network_SetClock(nullptr);
        CallBuiltin("network_destroy", Reals({double(owner)}));
    }
}


// A connection that stopped taking sends goes on writing what it owes for as long as its peer keeps
// reading, however slowly: here 100 ms pass on the network's clock with every frame in which the peer
// found nothing to read, far more than the time an ending connection is given in all.
TEST_F(NetSendQueue, AnEndingConnectionGoesOnSendingWhileItsPeerReadsSlowly) {
    const int server = static_cast<int>(CallBuiltinNumber("network_create_server_raw", Reals({0, 0, 4})));
    ASSERT_GE(server, 0);
    const int fd = SlowPeer(ServerPort(server));
    const int client = NextClient();
    ASSERT_GE(client, 0);
    g_sendQueueClockNow = 0;
    Network_SetClock(SteppedClockForSendQueues);

    int accepted = 0;
    DebugConsoleOutput([&] {
        while (accepted < 64 && Send("network_send_packet", client, std::string(kSize, static_cast<char>('a' + accepted))) > 0)
            ++accepted;
    });
    ASSERT_LT(accepted, 64);

    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        if (PlatformSocket_BytesAvailable(fd) <= 0) {
            if (PlatformSocket_PeerClosed(fd)) break;
            g_sendQueueClockNow += 100'000;
            Pump();
            continue;
        }
        char block[16384];
        const int32_t read = PlatformSocket_Recv(fd, block, sizeof block, 0);
        if (read <= 0) break;
        got.append(block, static_cast<size_t>(read));
    }
    Network_SetClock(nullptr);
    EXPECT_GT(g_sendQueueClockNow, kSocketCloseDrainMicroseconds * 2);
    const nettest::ReceivedStream stream = nettest::SplitPackets(got);
    ASSERT_EQ(stream.payloads.size(), static_cast<size_t>(accepted));
    for (int i = 0; i < accepted; ++i)
        EXPECT_TRUE(stream.payloads[i] == std::string(kSize, static_cast<char>('a' + i))) << i;
    EXPECT_EQ(stream.cut, 0u);
    CallBuiltin("network_destroy", Reals({double(server)}));
}

} // namespace
