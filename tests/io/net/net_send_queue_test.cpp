// Sending to a peer that does not keep up: stream sends never wait and never cut a packet or a frame;
// what the socket does not take waits queued on it, and a peer that stops reading for good is dropped
// once the queue passes its bound.
#include "io/net/net_world.h"
#include "support/console_capture.h"

#include <sys/socket.h>

namespace {

using nettest::NetEvent;
using nettest::TakeEvents;

constexpr int kSize = 1 << 20;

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

// A peer that never reads: sends are queued until the next one would take the queue past its bound;
// that send fails, the connection closes and the server posts the client's disconnect event. The same
// for packets over TCP and frames over WebSocket.
TEST_F(NetSendQueue, APeerThatNeverReadsIsDroppedOnceTheQueuePassesItsBound) {
    struct Case {
        const char* name;
        int type;
        const char* builtin;
    };
    for (const Case& test : {Case{"packets over TCP", 0, "network_send_packet"},
                             Case{"frames over WebSocket", 6, "network_send_raw"}}) {
        SCOPED_TRACE(test.name);
        const int server = static_cast<int>(CallBuiltinNumber("network_create_server_raw", Reals({double(test.type), 0, 4})));
        ASSERT_GE(server, 0);
        const int fd = SlowPeer(ServerPort(server));
        if (test.type == 6)
            SendPlain(fd, "GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: k\r\n\r\n");
        const int client = NextClient();
        ASSERT_GE(client, 0);

        int accepted = 0;
        const std::string output = DebugConsoleOutput([&] {
            while (accepted < 64 && Send(test.builtin, client, std::string(kSize, 'q')) > 0)
                ++accepted;
        });
        const int bound = static_cast<int>(kSocketSendQueueLimit / kSize);
        EXPECT_GE(accepted, bound - 1);
        EXPECT_LE(accepted, bound + 1);
        EXPECT_NE(output.find("the peer is not reading"), std::string::npos) << output;

        std::vector<NetEvent> events;
        ASSERT_TRUE(PumpUntil([&] {
            for (const NetEvent& event : TakeEvents())
                events.push_back(event);
            return !events.empty();
        }));
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, 2);
        EXPECT_EQ(events[0].socket, client);
        EXPECT_EQ(Socket_Find(client), nullptr);
        // What the peer's buffers held still comes, then the connection's end.
        ReadAll(fd, size_t{64} * kSize);
        EXPECT_TRUE(PlatformSocket_PeerClosed(fd));
        CallBuiltin("network_destroy", Reals({double(server)}));
    }
}

} // namespace
