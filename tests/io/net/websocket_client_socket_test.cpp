// The socket side of ws and wss sockets, driven through a scripted stand-in for the WebSocket client.
#include "io/net/websocket_client_api.h"
#include "io/net/websocket_frame.h"

#include "io/net/net_world.h"
#include "support/console_capture.h"
#include "support/heap_countdown.h"

#include <deque>

namespace {

using nettest::NetEvent;
using nettest::TakeEvents;

// Puts a scripted client behind the engine's WebSocket sockets and drives those sockets through
// the network built-ins. A test sets the connection state and queues incoming messages in the one
// global script, then calls a built-in or pumps the network. It checks the events that come out,
// the messages the socket sent and the console output. The fixture renews the script and installs
// the client maker before each test, so no state carries over.
struct Message {
    std::string bytes;
    bool text = false;
};

// What the stand-in was made with and what it was given; its state and the messages it will hand out.
struct Script {
    WebSocketURL url;
    std::string protocol;
    int32_t state = 0; // 0 connecting, 1 connected, 2 failed
    std::deque<Message> incoming;
    std::vector<Message> sent;
    bool answerHandshake = false; // reply to the handshake answer, as an engine server does
    // The message handed out last. It owns the bytes Receive points to, which stay valid until the
    // next message is received.
    Message current;
};
// Global because the engine makes the client through MakeClient, so a test never holds the object
// itself. All clients share it, so a test works with one connection at a time.
Script s_script;

class ScriptedClient final : public WebSocketClient {
  public:
    int32_t PollConnected() override { return s_script.state; }
    // Answers at once without waiting, so a test of a blocking connect sets the state before the
    // call.
    int32_t WaitConnected(int32_t) override { return s_script.state; }
    bool Send(const void* bytes, int32_t size, bool text) override {
        s_script.sent.push_back({std::string(static_cast<const char*>(bytes), static_cast<size_t>(size)), text});
        // The handshake answer is recognised by its size alone. The reply goes into the incoming
        // queue, where the socket's next Receive finds it.
        if (s_script.answerHandshake && size == static_cast<int32_t>(kHandshakeAnswerSize)) {
            uint8_t reply[kHandshakeReplySize];
            NetPacket_MakeHandshakeReply(reply);
            s_script.incoming.push_back({std::string(reinterpret_cast<char*>(reply), sizeof reply), false});
        }
        return true;
    }
    bool Receive(const uint8_t** bytes, int32_t* size, bool* text) override {
        if (s_script.incoming.empty()) return false;
        // Copied out before the pop, since pointers into the queue's front element would dangle
        // after it.
        s_script.current = s_script.incoming.front();
        s_script.incoming.pop_front();
        *bytes = reinterpret_cast<const uint8_t*>(s_script.current.bytes.data());
        *size = static_cast<int32_t>(s_script.current.bytes.size());
        *text = s_script.current.text;
        return true;
    }
    bool GetState() override { return false; }
    bool Close() override { return true; }
    size_t Unsent() const override { return 0; }
};

// Reads "ws://host[:port][/path]" and "wss://..." only.
bool ParseUrl(const char* text, bool secureByDefault, WebSocketURL* url) {
    std::string rest = text;
    // Both schemes overwrite this default, so it remains only when the text is refused.
    url->secure = secureByDefault ? 1 : 0;
    if (rest.rfind("wss://", 0) == 0) {
        url->secure = 1;
        rest = rest.substr(6);
    } else if (rest.rfind("ws://", 0) == 0) {
        url->secure = 0;
        rest = rest.substr(5);
    } else {
        return false;
    }
    const size_t slash = rest.find('/');
    url->path = slash == std::string::npos ? "/" : rest.substr(slash);
    rest = rest.substr(0, slash);
    const size_t colon = rest.find(':');
    url->host = rest.substr(0, colon);
    url->port = colon == std::string::npos ? (url->secure ? 443 : 80) : static_cast<uint16_t>(std::stoi(rest.substr(colon + 1)));
    return true;
}

WebSocketClient* MakeClient(int32_t, const WebSocketURL& url, const std::string& protocol) {
    s_script.url = url;
    s_script.protocol = protocol;
    return new ScriptedClient();
}

const WebSocketClientMaker kMaker = {ParseUrl, MakeClient};

class WebSocketClientSocket : public nettest::NetWorld {
  protected:
    void SetUp() override {
        NetWorld::SetUp();
        s_script = Script{};
        WebSocket_SetClientMaker(&kMaker);
    }
    void TearDown() override {
        // The network shuts down first, while the maker is still installed; only then is the maker
        // taken away.
        NetWorld::TearDown();
        WebSocket_SetClientMaker(nullptr);
    }
    int CreateSocket(int type) {
        return static_cast<int>(CallBuiltinNumber("network_create_socket", Reals({double(type)})));
    }
    double Connect(const char* name, int socket, const char* url, int port = 0) {
        return CallBuiltinNumber(name, {testvalues::Real(socket), Text(url), testvalues::Real(port)});
    }
};

TEST_F(WebSocketClientSocket, InsecureUrlOnASecureSocketIsUpgraded) {
    const int socket = CreateSocket(7);
    // Set before the connect, because the protocol is handed over when the client is made.
    CallBuiltin("network_set_config", {testvalues::Real(5), testvalues::Real(socket), Text("chat")});
    // The asynchronous connect returns the socket's id, where the blocking ones in the tests below
    // return 0 on success.
    const std::string output =
        DebugConsoleOutput([&] { EXPECT_EQ(Connect("network_connect_raw_async", socket, "ws://example.test/x"), socket); });
    EXPECT_NE(output.find("Socket type is eSocketType_wss, but URL (ws://example.test/x) is insecure - upgrading to "
                          "wss://\n"),
              std::string::npos);
    // ParseUrl gave secure 0 and port 80 for this address, so 1 and 443 show that the upgrade
    // happened before the client was made.
    EXPECT_EQ(s_script.url.secure, 1);
    EXPECT_EQ(s_script.url.port, 443);
    EXPECT_EQ(s_script.url.path, "/x");
    EXPECT_EQ(s_script.protocol, "chat");
    // The script's state is still 0, so pumping posts nothing; the connect event comes only after
    // the state turns to 1.
    Pump(3);
    EXPECT_TRUE(TakeEvents().empty());
    s_script.state = 1;
    Pump();
    const std::vector<NetEvent> events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, 4);
    EXPECT_EQ(events[0].succeeded, 1);

    // ParseUrl refuses a text without a ws or wss scheme, and the connect reports that as -1.
    const int other = CreateSocket(6);
    EXPECT_EQ(Connect("network_connect_raw", other, "not a url"), -1);
}

TEST_F(WebSocketClientSocket, BlockingConnectRunsTheHandshakeThroughMessages) {
    uint8_t greeting[kHandshakeGreetingSize];
    std::memcpy(greeting, kHandshakeGreeting, sizeof greeting);
    s_script.state = 1;
    s_script.answerHandshake = true;
    s_script.incoming.push_back({std::string(reinterpret_cast<char*>(greeting), sizeof greeting), false});
    const int socket = CreateSocket(6);
    EXPECT_EQ(Connect("network_connect", socket, "ws://127.0.0.1:9/", 0), 0);
    ASSERT_EQ(s_script.sent.size(), 1u);
    EXPECT_EQ(s_script.sent[0].bytes.size(), kHandshakeAnswerSize);
    EXPECT_FALSE(s_script.sent[0].text);
    EXPECT_EQ(s_script.url.port, 9);
}

TEST_F(WebSocketClientSocket, MessagesBecomeDataEventsAndSendsBecomeMessages) {
    s_script.state = 1;
    const int socket = CreateSocket(6);
    ASSERT_EQ(Connect("network_connect_raw", socket, "ws://127.0.0.1/"), 0);
    // Five messages make three events: the tail behind the packet and the empty message give none,
    // and the last two join into one packet. The cut at 15 bytes falls inside that packet, whose
    // payload alone is 12 bytes long.
    s_script.incoming.push_back({Packet("packed") + "ignored tail", false});
    s_script.incoming.push_back({"", false});
    s_script.incoming.push_back({"plain text", true});
    s_script.incoming.push_back({Packet("split in two").substr(0, 15), false});
    s_script.incoming.push_back({Packet("split in two").substr(15), false});
    std::string output = DebugConsoleOutput([&] { Pump(); });
    EXPECT_NE(output.find("Got a WebSocket message, but UnpackKVS() didn't like it, dropping!\n"), std::string::npos);
    const std::vector<NetEvent> events = TakeEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].bytes, "packed");
    // A binary message is reported as type 1 and a text message as type 2.
    EXPECT_EQ(events[0].messageType, 1);
    EXPECT_EQ(events[1].bytes, "plain text");
    EXPECT_EQ(events[1].messageType, 2);
    EXPECT_EQ(events[2].bytes, "split in two");

    // The returned 3 counts the payload only, though the message sent also carries the packet
    // header. In the raw send, the last argument 2 asks for a text message.
    EXPECT_EQ(CallBuiltinNumber("network_send_packet", Reals({double(socket), double(Buffer("abc")), 3})), 3);
    EXPECT_EQ(CallBuiltinNumber("network_send_raw", Reals({double(socket), double(Buffer("xyz")), 3, 2})), 3);
    ASSERT_EQ(s_script.sent.size(), 2u);
    EXPECT_EQ(s_script.sent[0].bytes, Packet("abc"));
    EXPECT_FALSE(s_script.sent[0].text);
    EXPECT_EQ(s_script.sent[1].bytes, "xyz");
    EXPECT_TRUE(s_script.sent[1].text);
}

// On a raw socket a message shorter than a packet header is a data event of its own, even when it
// begins like one; on a socket of the engine's framing such a start waits for the rest of its header.
TEST_F(WebSocketClientSocket, AShortMessageThatBeginsLikeAHeaderIsDataOnARawSocket) {
    s_script.state = 1;
    const int socket = CreateSocket(6);
    ASSERT_EQ(Connect("network_connect_raw", socket, "ws://127.0.0.1/"), 0);
    s_script.incoming.push_back({"\xDE", false});
    // The second message shows that the first was not held back: joined, they would come out as
    // one event.
    s_script.incoming.push_back({"next", false});
    Pump();
    const std::vector<NetEvent> events = TakeEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].bytes, "\xDE");
    EXPECT_EQ(events[1].bytes, "next");
}

// A packet header that announces more than any message may hold is dropped at once instead of being
// kept to gather the following messages; the next packet is read as it comes.
TEST_F(WebSocketClientSocket, APacketAnnouncingMoreThanAMessageMayHoldIsDropped) {
    s_script.state = 1;
    const int socket = CreateSocket(6);
    ASSERT_EQ(Connect("network_connect_raw", socket, "ws://127.0.0.1/"), 0);
    // The first size lies just below the largest signed 32-bit number. The second equals the
    // message limit by itself, so that payload and its header together exceed it.
    for (const uint32_t announced : {0x7FFFFFF0u, static_cast<uint32_t>(kWebSocketMaxMessage)}) {
        std::string header = Packet("");
        // Overwrites the header's size field, bytes 8 to 11, lowest byte first: 0x7FFFFFF0 is
        // written as F0 FF FF 7F.
        for (int i = 0; i < 4; ++i)
            header[8 + i] = static_cast<char>(announced >> (8 * i));
        s_script.incoming.push_back({header + "start", false});
        // Had the refused packet been kept, these bytes would have been gathered into it; instead
        // they arrive as an event of their own. The second round uses the same socket, so it also
        // shows that the socket goes on working after a refusal.
        s_script.incoming.push_back({"more of it", false});
        s_script.incoming.push_back({Packet("after"), false});
        const std::string output = DebugConsoleOutput([&] { Pump(); });
        EXPECT_NE(output.find("refused"), std::string::npos) << announced;
        const std::vector<NetEvent> events = TakeEvents();
        ASSERT_EQ(events.size(), 2u) << announced;
        EXPECT_EQ(events[0].bytes, "more of it");
        EXPECT_EQ(events[1].bytes, "after");
    }
}

// The asynchronous connects turn "connect asynchronously" on for their own call only: a connect that
// memory refuses, muted or raised, leaves it off for the connects after it.
TEST_F(WebSocketClientSocket, AConnectRefusedMemoryLeavesTheSettingAsItWas) {
    for (const char* name : {"network_connect_async", "network_connect_raw_async"})
        for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
            SCOPED_TRACE(name);
            int socket = CreateSocket(6);
            const RValue url = Text("ws://127.0.0.1:9/");
            // The lookup and the arguments are prepared outside the callback, so that the connect
            // is the only call made inside it.
            const BuiltinFunctionPtr connect = BuiltinByName(name);
            RValue args[] = {testvalues::Real(socket), url, testvalues::Real(0)};
            const bool finished = heapcountdown::EachRefusalUncounted(
                [&] {
                    RValue result{};
                    connect(&result, nullptr, nullptr, 3, args);
                },
                [&](bool) {
                    EXPECT_FALSE(Network_ConnectSettings().async);
                    // A refused connect may leave the socket half set up, so each further try gets
                    // a new one, and args has to follow the new id.
                    CallBuiltin("network_destroy", Reals({double(socket)}));
                    socket = CreateSocket(6);
                    args[0] = testvalues::Real(socket);
                },
                answer);
            EXPECT_TRUE(finished);
            // Destroys the socket of the last try, which the callback above did not replace.
            CallBuiltin("network_destroy", Reals({double(socket)}));
        }
}

} // namespace
