#include "io/net/websocket_client.h"

#include "io/net/child_process.h"
#include "io/net/net_world.h"
#include "io/net/test_certificates.h"
#include "io/net/websocket_answer.h"
#include "io/net/websocket_frame.h"
#include "platform/net/platform_lookup.h"
#include "platform/net/tls_trust.h"
#include "support/console_capture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using nettest::NetEvent;
using nettest::TakeEvents;

// A python3-websockets server (Debian's, hence /usr/bin/python3) that prints its port and then echoes
// every message, except "ping" (it pings the client, then sends "pong ok" once the pong came back),
// "big" (it sends 5000 bytes in one message) and "close" (it closes the connection and prints "closed"
// with the status code the client answered, 1006 for none). A connection that the client ends prints
// "peer closed" with the client's status code. With a
// certificate and key it speaks TLS. The request's path and sub-protocol are echoed as the first
// message.
constexpr const char* kWebsocketClientServer = R"PY(
import asyncio, ssl, sys
import websockets

async def handler(ws, path=None):
    await ws.send("hello " + ws.path + " " + str(ws.subprotocol))
    try:
        async for message in ws:
            if message == "ping":
                await asyncio.wait_for(await ws.ping(b"are you there"), 5)
                await ws.send("pong ok")
            elif message == "big":
                await ws.send(b"B" * 5000)
            elif message == "close":
                await ws.close()
                print("closed", ws.close_code, flush=True)
                return
            else:
                await ws.send(message)
    except websockets.ConnectionClosed:
        pass
    print("peer closed", ws.close_code, flush=True)

async def main():
    context = None
    if len(sys.argv) > 2:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[1], sys.argv[2])
    server = await websockets.serve(handler, "127.0.0.1", 0, ssl=context, max_size=None, compression=None,
                                    subprotocols=["kv1"])
    print(server.sockets[0].getsockname()[1], flush=True)
    await asyncio.Future()

asyncio.run(main())
)PY";

// A network clock that stands still: a connection that is ending never runs out of time to send.
int64_t FrozenClockForClients() {
    return 1;
}

class WebSocketClientTest : public nettest::NetWorld {
  protected:
    void SetUp() override {
        NetWorld::SetUp();
        WebSocket_SetClientMaker(WebSocketClient_Maker());
    }
    void TearDown() override {
        NetWorld::TearDown();
        WebSocket_SetClientMaker(nullptr);
        PlatformTls_SetCaFile("");
    }

    // A ws or wss socket connected (blocking) to the address; its id, or -1.
    int Connect(const std::string& url) {
        const int socket = static_cast<int>(CallBuiltinNumber("network_create_socket", {testvalues::Real(6)}));
        const double done = CallBuiltinNumber("network_connect_raw", {testvalues::Real(socket), Text(url.c_str()),
                                                                      testvalues::Real(0)});
        return done == 0 ? socket : -1;
    }
    double SendText(int socket, const std::string& text) {
        return CallBuiltinNumber("network_send_raw", {testvalues::Real(socket), testvalues::Real(Buffer(text)),
                                                      testvalues::Real(text.size()), testvalues::Real(2)});
    }
    // The next data events, pumping until count arrived.
    std::vector<NetEvent> Data(size_t count) {
        std::vector<NetEvent> data;
        PumpUntil([&] {
            for (const NetEvent& event : TakeEvents())
                if (event.type == 3) data.push_back(event);
            return data.size() >= count;
        });
        return data;
    }
    // A listening loopback socket with a small receive buffer, so that a server that stops reading
    // stalls the client soon.
    static int SmallBufferListener() {
        const int listener = PlatformSocket_Create(true);
        const int small = 32768;
        setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        EXPECT_EQ(PlatformSocket_Bind(listener, Loopback(0)), 0);
        EXPECT_EQ(PlatformSocket_Listen(listener, 1), 0);
        return listener;
    }
    // Accepts the client and answers its upgrade request; the connection, with a 3 s read time-out.
    static int AcceptUpgrade(int listener) {
        const int fd = PlatformSocket_Accept(listener, nullptr);
        PlatformSocket_SetReadTimeout(fd, 3000);
        std::string request;
        char block[1024];
        int32_t got = 0;
        while (request.find("\r\n\r\n") == std::string::npos &&
               (got = PlatformSocket_Recv(fd, block, sizeof block, 0)) > 0)
            request.append(block, static_cast<size_t>(got));
        const size_t at = request.find("Sec-WebSocket-Key: ") + 19;
        const std::string answer = WebSocket_UpgradeResponse(request.substr(at, request.find("\r\n", at) - at));
        EXPECT_GT(PlatformSocket_Send(fd, answer.data(), static_cast<int32_t>(answer.size()), 0), 0);
        return fd;
    }
};

TEST(WebSocketURLParse, Table) {
    struct Case {
        const char* text;
        bool secureDefault;
        bool valid;
        int secure;
        const char* host;
        int port;
        const char* path;
    };
    const Case cases[] = {
        {"ws://example.com", false, true, 0, "example.com", 80, "/"},
        {"wss://example.com:8443/game?room=1", false, true, 1, "example.com", 8443, "/game?room=1"},
        {"wss://example.com", false, true, 1, "example.com", 443, "/"},
        {"example.com:99/x", true, true, 1, "example.com", 99, "/x"},
        {"localhost", false, true, 0, "localhost", 80, "/"},
        {"http://example.com/", false, false, 0, "", 0, ""},
        {"ws://example.com:port/", false, false, 0, "", 0, ""},
        {"ws://example.com:70000/", false, false, 0, "", 0, ""},
        {"ws://:80/", false, false, 0, "", 0, ""},
        {"ws://host/a b", false, false, 0, "", 0, ""},
        {"ws://host/a\r\nX-Evil: 1", false, false, 0, "", 0, ""},
        {"ws://ho\tst/", false, false, 0, "", 0, ""},
    };
    for (const Case& c : cases) {
        WebSocketURL url;
        ASSERT_EQ(WebSocketURL::Parse(c.text, c.secureDefault, &url), c.valid) << c.text;
        if (!c.valid) continue;
        EXPECT_EQ(url.secure, c.secure) << c.text;
        EXPECT_EQ(url.host, c.host) << c.text;
        EXPECT_EQ(url.port, c.port) << c.text;
        EXPECT_EQ(url.path, c.path) << c.text;
    }
}

TEST(WebSocketUpgradeAnswer, Table) {
    // The key of RFC 6455's example and its accept value.
    const std::string accept = WebSocket_AcceptValue("dGhlIHNhbXBsZSBub25jZQ==");
    ASSERT_EQ(accept, "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    const std::string good = "HTTP/1.1 101 Switching Protocols\r\nupgrade: WebSocket\r\nConnection: keep-alive, Upgrade\r\n"
                             "Sec-WebSocket-Accept:  " + accept + " \r\n";
    EXPECT_EQ(WebSocket_CheckUpgradeAnswer(good, accept, ""), nullptr);
    EXPECT_EQ(WebSocket_CheckUpgradeAnswer(good + "Sec-WebSocket-Protocol: kv1\r\n", accept, "kv1"), nullptr);
    EXPECT_STREQ(WebSocket_CheckUpgradeAnswer(good + "Sec-WebSocket-Protocol: other\r\n", accept, "kv1"),
                 "the server chose a protocol that was not asked for");
    // From a list the server chooses one protocol, whole and with its case.
    EXPECT_EQ(WebSocket_CheckUpgradeAnswer(good + "Sec-WebSocket-Protocol: kv1\r\n", accept, "chat, kv1"), nullptr);
    EXPECT_EQ(WebSocket_CheckUpgradeAnswer(good + "Sec-WebSocket-Protocol: chat\r\n", accept, "chat,kv1"), nullptr);
    for (const char* chosen : {"kv", "KV1", "chat, kv1"})
        EXPECT_STREQ(WebSocket_CheckUpgradeAnswer(good + "Sec-WebSocket-Protocol: " + chosen + "\r\n", accept,
                                                  "chat, kv1"),
                     "the server chose a protocol that was not asked for")
            << chosen;
    EXPECT_STREQ(WebSocket_CheckUpgradeAnswer("HTTP/1.1 200 OK\r\n", accept, ""), "the server did not switch protocols");
    EXPECT_STREQ(WebSocket_CheckUpgradeAnswer("HTTP/1.1 1010 X\r\n", accept, ""), "the server did not switch protocols");
    EXPECT_STREQ(WebSocket_CheckUpgradeAnswer(good, WebSocket_AcceptValue("other"), ""),
                 "the accept value does not match the key");
    EXPECT_STREQ(WebSocket_CheckUpgradeAnswer("HTTP/1.1 101 X\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " + accept + "\r\n",
                                              accept, ""),
                 "'Upgrade' is not 'websocket'");
    EXPECT_STREQ(WebSocket_CheckUpgradeAnswer("HTTP/1.1 101 X\r\nUpgrade: websocket\r\nConnection: Upgraded\r\n"
                                              "Sec-WebSocket-Accept: " + accept + "\r\n", accept, ""),
                 "'Connection' does not contain 'Upgrade'");
}

TEST_F(WebSocketClientTest, MessagesBothWaysWithPingsAndAClose) {
    ChildProcess server({"/usr/bin/python3", "-c", kWebsocketClientServer});
    ASSERT_FALSE(server.FirstLine().empty());
    const int socket = Connect("ws://127.0.0.1:" + server.FirstLine() + "/lobby?x=1");
    ASSERT_GE(socket, 0);
    std::vector<NetEvent> data = Data(1);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].bytes, "hello /lobby?x=1 None");
    EXPECT_EQ(data[0].messageType, 2);

    EXPECT_EQ(SendText(socket, "first"), 5);
    EXPECT_EQ(SendText(socket, "second"), 6);
    EXPECT_EQ(CallBuiltinNumber("network_send_raw", {testvalues::Real(socket), testvalues::Real(Buffer("\x01\x02")),
                                                     testvalues::Real(2), testvalues::Real(1)}),
              2);
    data = Data(3);
    ASSERT_EQ(data.size(), 3u);
    EXPECT_EQ(data[0].bytes, "first");
    EXPECT_EQ(data[1].bytes, "second");
    EXPECT_EQ(data[1].messageType, 2);
    EXPECT_EQ(data[2].bytes, "\x01\x02");
    EXPECT_EQ(data[2].messageType, 1);

    SendText(socket, "big");
    data = Data(1);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].bytes, std::string(5000, 'B'));

    SendText(socket, "ping");
    data = Data(1);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].bytes, "pong ok");

    SendText(socket, "close");
    PumpUntil([&] { return Socket_Find(socket)->webSocketClient->GetState(); });
    const std::string printed = DebugConsoleOutput([&] { EXPECT_EQ(SendText(socket, "late"), -1); });
    EXPECT_NE(printed.find("Attempted to send packet on closed WebSocket\n"), std::string::npos) << printed;
}

// Either side ending the connection completes the closing handshake: destroying the socket sends the
// server a Close with 1000, and the server's own Close is answered (without an answer the server waits
// out its time-out and reports 1006).
TEST_F(WebSocketClientTest, ClosingFromEitherSideCompletesTheHandshake) {
    ChildProcess server({"/usr/bin/python3", "-c", kWebsocketClientServer});
    ASSERT_FALSE(server.FirstLine().empty());
    const std::string url = "ws://127.0.0.1:" + server.FirstLine() + "/";
    int socket = Connect(url);
    ASSERT_GE(socket, 0);
    ASSERT_EQ(Data(1).size(), 1u);
    CallBuiltin("network_destroy", {testvalues::Real(socket)});
    EXPECT_EQ(server.NextLine(20000), "peer closed 1000");

    socket = Connect(url);
    ASSERT_GE(socket, 0);
    ASSERT_EQ(Data(1).size(), 1u);
    SendText(socket, "close");
    PumpUntil([&] { return Socket_Find(socket)->webSocketClient->GetState(); });
    EXPECT_EQ(server.NextLine(20000), "closed 1000");
}

// A server that answers the upgrade and then stops reading: the client's sends are queued until the
// next would take the queue past its bound. That send answers -1 with nothing of it queued, and so does
// every send after it; once the server reads again it gets every message that had been taken, whole
// and in order (the time for it frozen here), then the client's Close and the end of the connection.
TEST_F(WebSocketClientTest, AServerThatStopsReadingGetsWhatWasQueuedWholeOnceTheQueuePassesItsBound) {
    const int listener = SmallBufferListener();
    std::atomic<bool> resume{false};
    std::atomic<bool> ended{false};
    std::string received;
    std::thread server([&] {
        const int fd = AcceptUpgrade(listener);
        char block[65536];
        int32_t got = 0;
        while (!resume)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            got = PlatformSocket_Recv(fd, block, sizeof block, 0);
            if (got == 0) break;
            if (got > 0) received.append(block, static_cast<size_t>(got));
        }
        PlatformSocket_Close(fd);
        ended = true;
    });
    const int socket = Connect("ws://127.0.0.1:" + std::to_string(LocalPort(listener)) + "/");
    EXPECT_GE(socket, 0);
    Network_SetClock(FrozenClockForClients);
    int accepted = 0;
    auto send = [&](const std::string& payload) {
        return CallBuiltinNumber("network_send_raw", {testvalues::Real(socket), testvalues::Real(Buffer(payload)),
                                                      testvalues::Real(payload.size()), testvalues::Real(1)});
    };
    const std::string printed = DebugConsoleOutput([&] {
        while (socket >= 0 && accepted < 64 && send(std::string(1 << 20, static_cast<char>('a' + accepted % 26))) > 0)
            ++accepted;
        if (socket >= 0) {
            EXPECT_EQ(send("late"), -1);
        }
    });
    resume = true;
    PumpUntil([&] { return ended.load(); });
    server.join();
    PlatformSocket_Close(listener);
    const int bound = static_cast<int>(kSocketSendQueueLimit >> 20);
    // Past the bound, give or take what the system's own buffers took.
    EXPECT_GE(accepted, bound - 1);
    EXPECT_LT(accepted, 64);
    EXPECT_NE(printed.find("the peer is not reading"), std::string::npos) << printed;
    if (socket >= 0) {
        EXPECT_TRUE(Socket_Find(socket)->webSocketClient->GetState());
    }

    const nettest::ReceivedStream stream = nettest::SplitFrames(received);
    ASSERT_EQ(stream.payloads.size(), static_cast<size_t>(accepted));
    for (int i = 0; i < accepted; ++i)
        EXPECT_TRUE(stream.payloads[i] == std::string(1 << 20, static_cast<char>('a' + i % 26))) << i;
    EXPECT_EQ(stream.cut, 0u);
    EXPECT_EQ(stream.closeCode, 1000);
}

// A socket destroyed while a stalled server has not yet read what it was sent, and that server sent a
// message the client never read: the client still ends as the server expects. Once the server reads
// again, pausing when only what the system buffers hold is left, it gets every message whole, then the
// client's Close, and no reset that would cut them.
TEST_F(WebSocketClientTest, ADestroyedClientWithUnreadInputEndsWithoutCuttingWhatItSent) {
    const int listener = SmallBufferListener();
    constexpr int kMessages = 4, kSize = 1 << 20;
    std::atomic<bool> resume{false};
    std::atomic<bool> ended{false};
    std::string received;
    std::thread server([&] {
        const int fd = AcceptUpgrade(listener);
        char block[65536];
        int32_t got = 0;
        while (!resume)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const uint8_t unread[] = {0x81, 0x06, 'u', 'n', 'r', 'e', 'a', 'd'};
        EXPECT_GT(PlatformSocket_Send(fd, unread, sizeof unread, 0), 0);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool paused = false;
        while (std::chrono::steady_clock::now() < end) {
            if (!paused && received.size() + 60000 >= size_t{kMessages} * kSize) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                paused = true;
            }
            got = PlatformSocket_Recv(fd, block, sizeof block, 0);
            if (got <= 0 && !(got < 0 && PlatformSocket_LastError() == kSocketErrWouldBlock)) break;
            if (got > 0) received.append(block, static_cast<size_t>(got));
            // The client's Close (8 masked bytes, the last it sends) is answered by ending the connection.
            // Masked payload bytes can look like its header, so a tail that does is read as frames.
            if (got > 0 && received.size() >= 8 && static_cast<uint8_t>(received[received.size() - 8]) == 0x88 &&
                static_cast<uint8_t>(received[received.size() - 7]) == 0x82 && nettest::SplitFrames(received).closeCode >= 0)
                break;
        }
        PlatformSocket_Close(fd);
        ended = true;
    });
    const int socket = Connect("ws://127.0.0.1:" + std::to_string(LocalPort(listener)) + "/");
    ASSERT_GE(socket, 0);
    for (int i = 0; i < kMessages; ++i) {
        const std::string payload(kSize, static_cast<char>('a' + i));
        EXPECT_EQ(CallBuiltinNumber("network_send_raw",
                                    {testvalues::Real(socket), testvalues::Real(Buffer(payload)),
                                     testvalues::Real(payload.size()), testvalues::Real(1)}),
                  kSize);
    }
    resume = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    CallBuiltin("network_destroy", Reals({double(socket)}));
    PumpUntil([&] { return ended.load(); });
    server.join();
    PlatformSocket_Close(listener);

    const nettest::ReceivedStream stream = nettest::SplitFrames(received);
    ASSERT_EQ(stream.payloads.size(), static_cast<size_t>(kMessages));
    for (int i = 0; i < kMessages; ++i)
        EXPECT_TRUE(stream.payloads[i] == std::string(kSize, static_cast<char>('a' + i))) << i;
    EXPECT_EQ(stream.cut, 0u);
    EXPECT_EQ(stream.closeCode, 1000);
}

// A frame of an opcode the protocol does not define fails the connection: the client sends a Close
// with 1002 (protocol error) and the connection ends, the bytes behind the frame unread.
TEST_F(WebSocketClientTest, AFrameOfAnUnknownOpcodeFailsTheConnectionWithAProtocolError) {
    const int listener = SmallBufferListener();
    std::string received;
    std::atomic<bool> ended{false};
    std::thread server([&] {
        const int fd = AcceptUpgrade(listener);
        const uint8_t frames[] = {0x83, 0x01, 'x', 0x81, 0x02, 'n', 'o'};
        EXPECT_GT(PlatformSocket_Send(fd, frames, sizeof frames, 0), 0);
        char block[256];
        int32_t got = 0;
        while ((got = PlatformSocket_Recv(fd, block, sizeof block, 0)) > 0)
            received.append(block, static_cast<size_t>(got));
        PlatformSocket_Close(fd);
        ended = true;
    });
    const int socket = Connect("ws://127.0.0.1:" + std::to_string(LocalPort(listener)) + "/");
    if (socket < 0) {
        PlatformSocket_Close(listener);
        server.join();
        FAIL() << "no connection";
    }
    WebSocketClient* client = Socket_Find(socket)->webSocketClient;
    const uint8_t* bytes = nullptr;
    int32_t size = 0;
    bool text = false;
    bool message = false;
    for (int round = 0; round < 3000 && !ended; ++round) {
        message = client->Receive(&bytes, &size, &text) || message;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    CallBuiltin("network_destroy", Reals({double(socket)}));
    server.join();
    PlatformSocket_Close(listener);
    EXPECT_FALSE(message);
    EXPECT_EQ(nettest::SplitFrames(received).closeCode, 1002);
}

// A list of protocols, blanks and all, is asked for as it stands, and the server's choice of one is taken.
TEST_F(WebSocketClientTest, SubProtocolIsAskedFor) {
    ChildProcess server({"/usr/bin/python3", "-c", kWebsocketClientServer});
    ASSERT_FALSE(server.FirstLine().empty());
    const int socket = static_cast<int>(CallBuiltinNumber("network_create_socket", {testvalues::Real(6)}));
    Socket_Find(socket)->webSocketProtocol = "chat, kv1";
    ASSERT_EQ(CallBuiltinNumber("network_connect_raw",
                                {testvalues::Real(socket), Text(("ws://localhost:" + server.FirstLine()).c_str()),
                                 testvalues::Real(0)}),
              0);
    const std::vector<NetEvent> data = Data(1);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].bytes, "hello / kv1");
}

TEST_F(WebSocketClientTest, SecureOnlyWithAVerifiedCertificate) {
    TestCertificates certificates;
    ASSERT_TRUE(certificates.Made());
    ChildProcess server({"/usr/bin/python3", "-c", kWebsocketClientServer, certificates.Certificate(), certificates.Key()});
    ASSERT_FALSE(server.FirstLine().empty());
    const std::string port = server.FirstLine();
    Network_ConnectSettings().timeoutMs = 3000;

    // Unknown authority, then a name the certificate does not hold: both refused.
    DebugConsoleOutput([&] { EXPECT_EQ(Connect("wss://localhost:" + port + "/"), -1); });
    PlatformTls_SetCaFile(certificates.Authority());
    DebugConsoleOutput([&] { EXPECT_EQ(Connect("wss://127.0.0.1:" + port + "/"), -1); });

    const int socket = Connect("wss://localhost:" + port + "/safe");
    ASSERT_GE(socket, 0);
    std::vector<NetEvent> data = Data(1);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].bytes, "hello /safe None");
    SendText(socket, "big");
    data = Data(1);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].bytes.size(), 5000u);
}

TEST_F(WebSocketClientTest, RefusedConnectionFails) {
    int port = 0;
    {
        const int fd = PlatformSocket_Create(true);
        PlatformSocket_Bind(fd, Loopback(0));
        port = LocalPort(fd);
        PlatformSocket_Close(fd);
    }
    Network_ConnectSettings().timeoutMs = 2000;
    const std::string printed = DebugConsoleOutput([&] { EXPECT_EQ(Connect("ws://127.0.0.1:" + std::to_string(port)), -1); });
    EXPECT_NE(printed.find("WebSocket connection failed"), std::string::npos) << printed;
}

// A name service for the client's lookups: it answers the addresses it is given, after the test lets it.
struct HeldResolver {
    static inline std::mutex lock;
    static inline std::condition_variable released;
    static inline bool free = true;
    static inline bool timedOut = false;
    static inline std::vector<PlatformEndpoint> answer;

    static int32_t Resolve(const char*, std::vector<PlatformEndpoint>* endpoints) {
        std::unique_lock<std::mutex> guard(lock);
        timedOut = !released.wait_for(guard, std::chrono::seconds(5), [] { return free; });
        *endpoints = answer;
        return 0;
    }
    static void Hold(std::vector<PlatformEndpoint> endpoints) {
        std::lock_guard<std::mutex> guard(lock);
        free = false;
        timedOut = false;
        answer = std::move(endpoints);
    }
    static void Release() {
        {
            std::lock_guard<std::mutex> guard(lock);
            free = true;
        }
        released.notify_all();
    }
};

PlatformEndpoint Endpoint(int family, const char* text) {
    PlatformEndpoint endpoint;
    endpoint.family = family;
    EXPECT_EQ(inet_pton(family == 6 ? AF_INET6 : AF_INET, text, endpoint.address), 1);
    return endpoint;
}

class WebSocketLookupTest : public WebSocketClientTest {
  protected:
    void SetUp() override {
        WebSocketClientTest::SetUp();
        PlatformLookup_SetResolver(HeldResolver::Resolve);
    }
    void TearDown() override {
        HeldResolver::Release();
        PlatformLookup_SetResolver(nullptr);
        WebSocketClientTest::TearDown();
    }
    static std::unique_ptr<WebSocketClient> Client(const char* url) {
        WebSocketURL parsed;
        EXPECT_TRUE(WebSocketURL::Parse(url, false, &parsed));
        return std::unique_ptr<WebSocketClient>(WebSocketClient_Maker()->create(1, parsed, ""));
    }
    // Accepts the client and answers its upgrade once it connects within 10 s; the connection, or -1.
    static int AcceptUpgradeSoon(int listener) {
        uint8_t readable = 0;
        return PlatformSocket_PollReadable(&listener, 1, &readable, 10000) > 0 && readable ? AcceptUpgrade(listener) : -1;
    }
    // Polls the client until it is connected or failed (at most 10 s).
    static int32_t Settle(WebSocketClient& client) {
        int32_t state = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((state = client.PollConnected()) == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return state;
    }
};

// The host name is looked up off the calling thread: while the name service takes its time the client is
// made and polled at once, still connecting, and it connects once the answer comes.
TEST_F(WebSocketLookupTest, ASlowNameLookupHoldsNothingUpAndConnectsOnceItAnswers) {
    const int listener = SmallBufferListener();
    HeldResolver::Hold({Endpoint(4, "127.0.0.1")});
    const std::string url = "ws://slow.example:" + std::to_string(LocalPort(listener)) + "/";
    std::unique_ptr<WebSocketClient> client = Client(url.c_str());
    EXPECT_EQ(client->PollConnected(), 0);
    HeldResolver::Release();
    std::thread server([&] { PlatformSocket_Close(AcceptUpgradeSoon(listener)); });
    EXPECT_EQ(Settle(*client), 1);
    server.join();
    PlatformSocket_Close(listener);
    EXPECT_FALSE(HeldResolver::timedOut);
}

// Each address the name has is tried in turn, of both families: a host whose IPv4 address refuses the
// connection is reached at its IPv6 address.
TEST_F(WebSocketLookupTest, EachAddressIsTriedInTurnAndAnIPv6OneConnects) {
    const int listener = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    HeldResolver::Hold({Endpoint(4, "127.0.0.1"), Endpoint(6, "::1")});
    HeldResolver::Release();
    const std::string url = "ws://both.example:" + std::to_string(ntohs(address.sin6_port)) + "/";
    std::unique_ptr<WebSocketClient> client = Client(url.c_str());
    std::thread server([&] { PlatformSocket_Close(AcceptUpgradeSoon(listener)); });
    EXPECT_EQ(Settle(*client), 1);
    server.join();
    close(listener);
}

// A send that finds the connection reset by the peer answers false: nothing was sent.
TEST_F(WebSocketLookupTest, ASendOnAConnectionThePeerResetAnswersFalse) {
    const int listener = SmallBufferListener();
    const std::string url = "ws://127.0.0.1:" + std::to_string(LocalPort(listener)) + "/";
    std::unique_ptr<WebSocketClient> client = Client(url.c_str());
    int accepted = -1;
    std::thread server([&] { accepted = AcceptUpgradeSoon(listener); });
    EXPECT_EQ(Settle(*client), 1);
    server.join();
    // Closing with a zero linger resets the connection.
    const linger reset{1, 0};
    setsockopt(accepted, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    PlatformSocket_Close(accepted);
    PlatformSocket_Close(listener);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(client->Send("late", 4, true));
    EXPECT_TRUE(client->GetState());
}

// One round of reads hands out what had come when it began: a message that arrives during the round
// waits for the next, so a server sending faster than the frames never keeps one frame reading.
TEST_F(WebSocketClientTest, ARoundOfReadsHandsOutWhatHadComeWhenItBegan) {
    const int listener = SmallBufferListener();
    std::atomic<int> step{0};
    std::thread server([&] {
        const int fd = AcceptUpgrade(listener);
        // "one" goes at step 1 and "two" at step 3, each answered by the step after it.
        int wanted = 1;
        for (const char* payload : {"one", "two"}) {
            const uint8_t frame[5] = {0x81, 3, static_cast<uint8_t>(payload[0]), static_cast<uint8_t>(payload[1]),
                                      static_cast<uint8_t>(payload[2])};
            while (step.load() < wanted)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_GT(PlatformSocket_Send(fd, frame, sizeof frame, 0), 0);
            step = wanted + 1;
            wanted += 2;
        }
        while (step.load() < 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        PlatformSocket_Close(fd);
    });
    const int socket = Connect("ws://127.0.0.1:" + std::to_string(LocalPort(listener)) + "/");
    if (socket < 0) {
        step = 5;
        server.join();
        FAIL() << "no connection";
    }
    WebSocketClient* client = Socket_Find(socket)->webSocketClient;
    const uint8_t* bytes = nullptr;
    int32_t size = 0;
    bool text = false;
    auto wait = [&](int reached) {
        while (step.load() < reached)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    step = 1;
    wait(2);
    // "one" has come: the round that begins now reads it.
    while (!client->Receive(&bytes, &size, &text)) {
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size)), "one");
    step = 3;
    wait(4);
    // "two" was sent during the round: the round ends, and a later one hands it out.
    EXPECT_FALSE(client->Receive(&bytes, &size, &text));
    bool two = false;
    for (int round = 0; round < 5000 && !two; ++round) {
        two = client->Receive(&bytes, &size, &text);
        if (!two) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    step = 5;
    server.join();
    ASSERT_TRUE(two);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size)), "two");
    PlatformSocket_Close(listener);
}

// A round hands out a bounded number of messages: under a flood of small ones the rest waits in the
// client for the next rounds, in order, so one network step never delivers them all.
TEST_F(WebSocketClientTest, ARoundHandsOutABoundedNumberOfMessages) {
    const int listener = SmallBufferListener();
    const int total = 3 * static_cast<int>(kWebSocketRoundMessages) / 2;
    std::atomic<bool> sent{false}, done{false};
    std::thread server([&] {
        const int fd = AcceptUpgrade(listener);
        std::string frames;
        for (int i = 0; i < total; ++i)
            frames += std::string("\x81\x01", 2) + static_cast<char>('a' + i % 26);
        EXPECT_GT(PlatformSocket_Send(fd, frames.data(), static_cast<int32_t>(frames.size()), 0), 0);
        sent = true;
        while (!done.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        PlatformSocket_Close(fd);
    });
    const int socket = Connect("ws://127.0.0.1:" + std::to_string(LocalPort(listener)) + "/");
    if (socket < 0) {
        done = true;
        server.join();
        FAIL() << "no connection";
    }
    WebSocketClient* client = Socket_Find(socket)->webSocketClient;
    while (!sent.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const uint8_t* bytes = nullptr;
    int32_t size = 0;
    bool text = false;
    std::vector<int> rounds;
    std::string received;
    for (int attempt = 0; attempt < 5000 && static_cast<int>(received.size()) < total; ++attempt) {
        int count = 0;
        while (client->Receive(&bytes, &size, &text)) {
            received.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
            ++count;
        }
        if (count > 0) rounds.push_back(count);
    }
    done = true;
    server.join();
    ASSERT_EQ(static_cast<int>(received.size()), total);
    for (int i = 0; i < total; ++i)
        ASSERT_EQ(received[static_cast<size_t>(i)], static_cast<char>('a' + i % 26)) << i;
    ASSERT_GE(rounds.size(), 2u);
    EXPECT_EQ(rounds[0], static_cast<int>(kWebSocketRoundMessages));
    for (const int count : rounds)
        EXPECT_LE(count, static_cast<int>(kWebSocketRoundMessages));
    PlatformSocket_Close(listener);
}

} // namespace
