/*
 * Runs engine servers, engine sockets and plain system sockets against one another over loopback,
 * and checks the return values, events, console text and socket table that come of it. A test acts
 * through a builtin or a plain descriptor, then pumps the network until the events it waits for
 * are there. TakeEvents hands over what has gathered and leaves nothing behind, so a wait that may
 * span several pumps collects into a vector of its own. The event types read here are 1 for a
 * connect, 2 for a disconnect, 3 for data and 4 for the result of an asynchronous connect. The
 * tests that refuse memory also look at slot 0, at the process's descriptor count or at the
 * table's integrity.
 */
#include "io/net/net_server.h"

#include "base/integrity/integrity_check.h"
#include "io/io_integrity.h"

#include "io/net/net_world.h"
#include "support/console_capture.h"
#include "support/converting_struct.h"
#include "support/heap_countdown.h"
#include "support/script_error.h"

#include <dirent.h>
#include <sys/socket.h>

#include <cerrno>
#include <map>
#include <random>

namespace {

using nettest::NetEvent;
using nettest::TakeEvents;

// Thin wrappers that build a script's argument lists, so that the tests enter the engine through
// its builtins. The class has no fields of its own; ids and descriptors belong to the tests and to
// NetWorld.
class NetServer : public nettest::NetWorld {
  protected:
    // The port passed is 0, which lets the system pick a free one; ServerPort reads it back. A raw
    // server greets nobody and reports a client as soon as it is accepted, while the other kind
    // waits for the handshake answer.
    int CreateServer(int type, int limit, bool raw = false) {
        return static_cast<int>(CallBuiltinNumber(raw ? "network_create_server_raw" : "network_create_server",
                                                  Reals({double(type), 0, double(limit)})));
    }
    // The id returned is the entry's index in the socket table, given out from 0 upward while the
    // table is empty.
    int CreateSocket(int type) { return static_cast<int>(CallBuiltinNumber("network_create_socket", Reals({double(type)}))); }
    // The builtin's name picks the variant. The blocking ones answer 0 or a negative number; the
    // asynchronous ones answer the socket's own id and report the outcome later in an event of
    // type 4.
    double Connect(const char* name, int socket, int port) {
        return CallBuiltinNumber(name, {testvalues::Real(socket), Text("127.0.0.1"), testvalues::Real(port)});
    }
    // A negative size stands for the whole text, so a size of 0 still means an empty packet. The
    // result counts the 12 header bytes too.
    double SendPacket(int socket, const std::string& bytes, int size = -1) {
        return CallBuiltinNumber("network_send_packet",
                                 Reals({double(socket), double(Buffer(bytes)), double(size < 0 ? bytes.size() : size)}));
    }
    // Filters a batch already taken: when it is called directly on TakeEvents(), events of other
    // types are lost.
    static std::vector<NetEvent> OfType(const std::vector<NetEvent>& events, int type) {
        std::vector<NetEvent> found;
        for (const NetEvent& event : events)
            if (event.type == type) found.push_back(event);
        return found;
    }
};

TEST_F(NetServer, EngineClientAndServerTalkThroughTheHandshake) {
    const int server = CreateServer(0, 4);
    ASSERT_GE(server, 0);
    const int client = CreateSocket(0);
    ASSERT_EQ(Connect("network_connect", client, ServerPort(server)), 0);
    // No pump comes first: the server's connect event has to be there by the time the blocking
    // connect returns.
    std::vector<NetEvent> events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, 1);
    EXPECT_EQ(events[0].id, server);
    EXPECT_EQ(events[0].ip, "127.0.0.1");
    EXPECT_EQ(events[0].port, ServerPort(server));
    // The event's id names the server, its socket the new entry for this client. Later data events
    // carry that entry as their id.
    const int accepted = events[0].socket;

    EXPECT_EQ(SendPacket(client, "to the server"), 12 + 13);
    // The text has 18 characters and the size given is 14, so " cut" stays behind and 26 bytes go
    // out with the header.
    EXPECT_EQ(SendPacket(accepted, "to the client, cut", 14), 12 + 14);
    std::vector<NetEvent> data;
    ASSERT_TRUE(PumpUntil([&] {
        for (const NetEvent& event : TakeEvents())
            data.push_back(event);
        return data.size() >= 2;
    }));
    ASSERT_EQ(data.size(), 2u);
    // The two ends may report in either order, so the events are told apart by id and not by
    // position.
    const NetEvent& atServer = data[0].id == accepted ? data[0] : data[1];
    const NetEvent& atClient = data[0].id == client ? data[0] : data[1];
    EXPECT_EQ(atServer.type, 3);
    EXPECT_EQ(atServer.bytes, "to the server");
    EXPECT_EQ(atServer.port, ServerPort(server));
    EXPECT_EQ(atClient.bytes, "to the client,");
    EXPECT_EQ(atClient.size, 14);

    // Destroying the client's end posts nothing for the client itself. The one event is the
    // server's notice that its peer has left, and the entry must be gone by then.
    CallBuiltin("network_destroy", Reals({double(client)}));
    std::vector<NetEvent> gone;
    ASSERT_TRUE(PumpUntil([&] {
        gone = TakeEvents();
        return !gone.empty();
    }));
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0].type, 2);
    EXPECT_EQ(gone[0].socket, accepted);
    EXPECT_EQ(Socket_Find(accepted), nullptr);
}

TEST_F(NetServer, RawServerDeliversWhatArrivesPacketByPacket) {
    const int server = CreateServer(0, 4, true);
    const int fd = PlainConnect(ServerPort(server));
    // No handshake is answered here; a raw server posts the connect event without one.
    ASSERT_TRUE(PumpUntil([&] { return !OfType(TakeEvents(), 1).empty(); }));
    const std::string a = Packet("first"), b = Packet("second");
    // Both packets go out in one send, so the server has to cut the stream by the sizes in the
    // headers.
    SendPlain(fd, a + b);
    std::vector<NetEvent> events;
    ASSERT_TRUE(PumpUntil([&] {
        for (const NetEvent& event : TakeEvents())
            events.push_back(event);
        return events.size() >= 2;
    }));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].bytes, "first");
    EXPECT_EQ(events[1].bytes, "second");
    // The header is taken off and the buffer fits the payload exactly: "second" is 6 bytes.
    EXPECT_EQ(events[1].bufferSize, 6);
    EXPECT_EQ(events[1].bufferUsed, 6) << "the received bytes count as used";

    // Twelve header bytes with nothing behind them still make a message, and so an event.
    SendPlain(fd, Packet(""));
    ASSERT_TRUE(PumpUntil([&] {
        events = TakeEvents();
        return !events.empty();
    }));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].size, 0);
    EXPECT_EQ(events[0].bufferSize, 0) << "an empty message gets an empty buffer";

    // One packet in two reads is one event, once its rest arrives.
    SendPlain(fd, a.substr(0, 14));
    // The packet is 12 + 5 = 17 bytes, and 14 of them are the header and "fi". The pumps give a
    // server that delivers too early the chance to show it.
    Pump(20);
    EXPECT_TRUE(TakeEvents().empty());
    SendPlain(fd, a.substr(14));
    ASSERT_TRUE(PumpUntil([&] {
        events = TakeEvents();
        return !events.empty();
    }));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].bytes, "first");

    // These bytes have no header, so they are passed on just as they came.
    SendPlain(fd, "12345");
    ASSERT_TRUE(PumpUntil([&] {
        events = TakeEvents();
        return !events.empty();
    }));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].bytes, "12345");
    EXPECT_EQ(events[0].size, 5);

    // A raw peer's short messages that begin like a packet header are data at once, not a header's
    // start waiting for its rest.
    for (const std::string& start : {std::string("\xDE"), std::string("\xDE\xC0\xAD\xDE\x0C\x00", 6)}) {
        // The second start is built with its length because it holds a zero byte, where a plain C
        // string would end.
        SendPlain(fd, start);
        // Waiting for the event before the next send keeps the two starts from running together in
        // the stream.
        ASSERT_TRUE(PumpUntil([&] {
            events = TakeEvents();
            return !events.empty();
        })) << start.size();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].bytes, start);
    }
}

TEST_F(NetServer, LimitOfOneRefusesTheSecondClientWithTheGoodbye) {
    const int server = CreateServer(0, 1, true);
    const int first = PlainConnect(ServerPort(server));
    // The first client has to be counted before the second connects, or the limit might not be
    // reached yet.
    ASSERT_TRUE(PumpUntil([&] { return !TakeEvents().empty(); }));
    const int second = PlainConnect(ServerPort(server));
    // The refusal is printed while the peer waits for its goodbye, so the read has to run inside
    // the capture.
    const std::string output = DebugConsoleOutput([&] { EXPECT_EQ(ReadPlain(second, 6), kServerGoodbye); });
    EXPECT_NE(output.find("Client Refused: 127.0.0.1\n"), std::string::npos);
    // A refused client was never announced, so neither a connect nor a disconnect may show up.
    EXPECT_TRUE(TakeEvents().empty());

    // The first keeps working; once it leaves a new client is taken.
    SendPlain(first, "still here");
    std::vector<NetEvent> events;
    ASSERT_TRUE(PumpUntil([&] {
        events = TakeEvents();
        return !events.empty();
    }));
    EXPECT_EQ(events[0].bytes, "still here");
    ClosePlain(first);
    // The place is free once the disconnect has been seen; a client connecting sooner could still
    // be refused.
    ASSERT_TRUE(PumpUntil([&] { return !OfType(TakeEvents(), 2).empty(); }));
    PlainConnect(ServerPort(server));
    ASSERT_TRUE(PumpUntil([&] { return !OfType(TakeEvents(), 1).empty(); }));
}

TEST_F(NetServer, WrongHandshakeAnswerIsDroppedWithoutEvent) {
    const int server = CreateServer(0, 4);
    const int fd = PlainConnect(ServerPort(server));
    // The server speaks first. Reading its greeting makes sure that the answer below meets a
    // handshake already under way.
    EXPECT_EQ(ReadPlain(fd, kHandshakeGreetingSize).size(), static_cast<size_t>(kHandshakeGreetingSize));
    const std::string output = DebugConsoleOutput([&] {
        SendPlain(fd, std::string(16, 'x'));
        // A failed ASSERT in here leaves the lambda and not the test, so the output is still
        // checked afterwards.
        ASSERT_TRUE(PumpUntil([&] { return PlatformSocket_PeerClosed(fd); }));
    });
    EXPECT_NE(output.find("ERROR: login failed\n"), std::string::npos);
    // A few more pumps, so that a late connect or disconnect event would be caught.
    Pump(5);
    EXPECT_TRUE(TakeEvents().empty());
    // The dropped client's entry is free again.
    EXPECT_EQ(Socket_AllocSlot(), server + 1);
}

TEST_F(NetServer, ClientLeavingBeforeItsAnswerCausesNoEvent) {
    const int server = CreateServer(0, 4);
    const int fd = PlainConnect(ServerPort(server));
    EXPECT_EQ(ReadPlain(fd, kHandshakeGreetingSize).size(), static_cast<size_t>(kHandshakeGreetingSize));
    ClosePlain(fd);
    Pump(20);
    EXPECT_TRUE(TakeEvents().empty());
    // Plain descriptors take no entry in the table, so the one after the server's is what the
    // departed client had held.
    EXPECT_EQ(Socket_AllocSlot(), server + 1);
}

TEST_F(NetServer, AsyncConnectPostsOneResult) {
    const int server = CreateServer(0, 4);
    const int client = CreateSocket(0);
    // The value is the socket's id and says nothing about success; that comes with the event.
    EXPECT_EQ(Connect("network_connect_async", client, ServerPort(server)), client);
    std::vector<NetEvent> results;
    ASSERT_TRUE(PumpUntil([&] {
        // The server's own connect event arrives in the same batches, hence the filter.
        for (const NetEvent& event : TakeEvents())
            if (event.type == 4) results.push_back(event);
        return !results.empty();
    }));
    // One result has been seen by now; these pumps would bring out a second one.
    Pump(20);
    for (const NetEvent& event : TakeEvents())
        EXPECT_NE(event.type, 4);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].succeeded, 1);
    EXPECT_EQ(results[0].socket, client);
    EXPECT_EQ(results[0].id, client);

    // A refused connect reports failure the same way.
    const int port = ServerPort(server);
    // With the server gone nothing listens on its port any more. The port was read beforehand
    // because the entry cannot be asked afterwards.
    CallBuiltin("network_destroy", Reals({double(server)}));
    const int other = CreateSocket(0);
    EXPECT_EQ(Connect("network_connect_raw_async", other, port), other);
    ASSERT_TRUE(PumpUntil([&] {
        results = TakeEvents();
        return !results.empty();
    }));
    EXPECT_EQ(results[0].type, 4);
    EXPECT_EQ(results[0].succeeded, 0);
}

TEST_F(NetServer, BlockingConnectFailures) {
    // The number belongs to a UDP socket. TCP counts its ports apart, so a stream connect to it
    // finds no listener of this test and is refused.
    const int closedPort = [&] {
        const int fd = PlainUdp();
        return LocalPort(fd);
    }();
    const int client = CreateSocket(0);
    std::string output = DebugConsoleOutput([&] { EXPECT_LT(Connect("network_connect", client, closedPort), 0); });
    EXPECT_NE(output.find("Socket error connecting\n"), std::string::npos);

    // A listener whose backlog is full drops further connects, which then time out.
    const int listener = PlatformSocket_Create(true);
    ASSERT_EQ(PlatformSocket_Bind(listener, Loopback(0)), 0);
    ASSERT_EQ(PlatformSocket_Listen(listener, 0), 0);
    std::vector<int> fillers;
    // Nothing ever accepts on this listener, so its backlog stays full. The fillers do not block,
    // since a connect that gets no answer would hold up the test.
    for (int i = 0; i < 8; ++i) {
        fillers.push_back(PlatformSocket_Create(true));
        PlatformSocket_SetNonBlocking(fillers.back(), true);
        PlatformSocket_Connect(fillers.back(), Loopback(LocalPort(listener)));
    }
    // Parameter 0 is the connect time-out; a short one keeps the wait brief.
    CallBuiltin("network_set_config", Reals({0, 300}));
    const int late = CreateSocket(0);
    output = DebugConsoleOutput([&] { EXPECT_LT(Connect("network_connect_raw", late, LocalPort(listener)), 0); });
    EXPECT_NE(output.find("Socket timeout connecting\n"), std::string::npos);
    // A negative time-out is held at 0: the connect gives up at once, not when the system does.
    CallBuiltin("network_set_config", Reals({0, -1}));
    const int never = CreateSocket(0);
    output = DebugConsoleOutput([&] { EXPECT_LT(Connect("network_connect_raw", never, LocalPort(listener)), 0); });
    EXPECT_NE(output.find("Socket timeout connecting\n"), std::string::npos);
    for (int fd : fillers)
        PlatformSocket_Close(fd);
    PlatformSocket_Close(listener);
}

TEST_F(NetServer, HandshakeAgainstARawServerTimesOut) {
    const int server = CreateServer(0, 4, true);
    // The stream connect succeeds, but a raw server sends no greeting. The same time-out has to
    // end the wait for it, and the answer is then exactly -1.
    CallBuiltin("network_set_config", Reals({0, 200}));
    const int client = CreateSocket(0);
    const std::string output =
        DebugConsoleOutput([&] { EXPECT_EQ(Connect("network_connect", client, ServerPort(server)), -1); });
    EXPECT_NE(output.find("Handshake step 1 timed out"), std::string::npos);
}

TEST_F(NetServer, DestroyingAServerDestroysItsClientsWithoutEvents) {
    const int server = CreateServer(0, 4, true);
    PlainConnect(ServerPort(server));
    PlainConnect(ServerPort(server));
    std::vector<NetEvent> connects;
    // Both clients must have entries before the destroy, or there would be nothing to show that it
    // takes them along.
    ASSERT_TRUE(PumpUntil([&] {
        for (const NetEvent& event : TakeEvents())
            connects.push_back(event);
        return connects.size() == 2;
    }));
    CallBuiltin("network_destroy", Reals({double(server)}));
    // Disconnects posted late would turn up in these pumps.
    Pump(5);
    EXPECT_TRUE(TakeEvents().empty());
    for (const NetEvent& event : connects)
        EXPECT_EQ(Socket_Find(event.socket), nullptr);
}

TEST_F(NetServer, DatagramServerReportsEachSender) {
    const int server = CreateServer(1, 4);
    const int a = PlainUdp(), b = PlainUdp();
    ASSERT_EQ(PlatformSocket_SendTo(a, "from a", 6, 0, Loopback(ServerPort(server))), 6);
    // An empty datagram is a message of size 0. On a stream no bytes at all would mean the peer's
    // end.
    ASSERT_EQ(PlatformSocket_SendTo(b, "", 0, 0, Loopback(ServerPort(server))), 0);
    // 12 header bytes and 6 of payload; the event below holds the payload alone.
    ASSERT_EQ(PlatformSocket_SendTo(b, Packet("from b").data(), 18, 0, Loopback(ServerPort(server))), 18);
    std::vector<NetEvent> events;
    ASSERT_TRUE(PumpUntil([&] {
        for (const NetEvent& event : TakeEvents())
            events.push_back(event);
        return events.size() >= 3;
    }));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].bytes, "from a");
    // For datagrams the event's port is the sender's, where a stream event carries the server's.
    EXPECT_EQ(events[0].port, LocalPort(a));
    EXPECT_EQ(events[1].size, 0);
    EXPECT_EQ(events[2].bytes, "from b");
    EXPECT_EQ(events[2].port, LocalPort(b));
    // The id is the server's own, so a sender is known by its port.
    EXPECT_EQ(events[2].id, server);
}

// A protocol whose conversion destroys the socket leaves nothing to set: the text is read before the
// socket is looked up.
TEST_F(NetServer, AProtocolWhoseConversionDestroysTheSocketSetsNothing) {
    const int socket = CreateSocket(0);
    // The callback runs when the builtin turns the third argument into text, in the middle of the
    // call that names the socket.
    RValue protocol = testvalues::ConvertingStruct([&] { CallBuiltin("network_destroy", Reals({double(socket)})); });
    CallBuiltin("network_set_config", {testvalues::Real(5), testvalues::Real(socket), protocol});
    // The callback refers to a local of this test and must not outlive it.
    testvalues::ConvertingStructCode() = nullptr;
    RValue_Free(&protocol);
    SocketMutexLock lock;
    EXPECT_EQ(Socket_Find(socket), nullptr);
}

TEST_F(NetServer, BuiltinArgumentChecks) {
    using testvalues::ErrorOf;
    // 1015 is the first limit refused; 1014 itself still makes a server.
    EXPECT_EQ(ErrorOf([&] { CreateServer(0, 1015); }),
              "Maximum number of clients for server must be less than 1014 on this platform");
    EXPECT_GE(CreateServer(0, 1014), 0);
    EXPECT_EQ(ErrorOf([&] { CreateServer(0, 0); }), "Maximum number of clients for server cannot be less than 1");
    EXPECT_EQ(ErrorOf([&] { CreateServer(2, 4); }), "Error: Bluetooth not yet implemented");
    EXPECT_EQ(ErrorOf([&] { CreateServer(7, 4); }), "Error: WSS not yet implemented");
    EXPECT_EQ(ErrorOf([&] { CreateSocket(2); }), "Error: Bluetooth not yet implemented");
    EXPECT_EQ(ErrorOf([&] { CallBuiltin("network_set_config", Reals({6, 1})); }),
              "network_set_config : unknown parameter");
    // Type 1 is a datagram server, so the refusal below is about its being a server and not about
    // its protocol.
    const int server = CreateServer(1, 4);
    EXPECT_EQ(ErrorOf([&] { CallBuiltin("network_set_config", Reals({2, double(server)})); }),
              "unable to enable reliable UDP on a server it must be a socket");
    const int socket = CreateSocket(0);
    EXPECT_EQ(ErrorOf([&] { CallBuiltin("network_connect", Reals({double(socket), 1})); }), "Illegal argument count");
    EXPECT_EQ(ErrorOf([&] { Connect("network_connect", -1, 1); }), "Illegal socket index");
    // The last argument holds options as bits: 3 sets binary and text together, which exclude each
    // other. The 2 below is text alone, refused because this socket is of type 0.
    EXPECT_EQ(ErrorOf([&] { CallBuiltin("network_send_raw", Reals({double(socket), double(Buffer("x")), 1, 3})); }),
              "network_send_raw() - Invalid combined use of network_send_binary and network_send_text");
    EXPECT_EQ(ErrorOf([&] { CallBuiltin("network_send_raw", Reals({double(socket), double(Buffer("x")), 1, 2})); }),
              "network_send_raw() - Invalid use of network_send_text option with non-WebSocket socket");
    // Sizes: negative ones fail, larger ones are cut to the buffer.
    const int udp = CreateSocket(1);
    const int peer = PlainUdp();
    const RValue address = Text("127.0.0.1");
    // Builds a fresh buffer of four bytes for each call, so the sizes tried are measured against
    // 4: a size of 1000 sends 4.
    auto sendUdp = [&](double size) {
        return CallBuiltinNumber("network_send_udp_raw", {testvalues::Real(udp), address, testvalues::Real(LocalPort(peer)),
                                                          testvalues::Real(Buffer("four")), testvalues::Real(size)});
    };
    EXPECT_EQ(sendUdp(-1), -1);
    EXPECT_EQ(sendUdp(1000), 4);
    // A name whose look-up fails without leaving an error is no datagram sent.
    Socket_SetResolver([](const char*, uint32_t*) -> int32_t { return -1; });
    // With the last error cleared, the failure can be known by the resolver's answer alone, and
    // the result must still be negative.
    PlatformSocket_SetLastError(0);
    EXPECT_LT(sendUdp(4), 0);
    // The replacement is global and would otherwise stay in place for the tests that follow.
    Socket_SetResolver(nullptr);
    EXPECT_EQ(CallBuiltinNumber("network_send_packet", Reals({double(udp), 999, 4})), -1);
}

TEST_F(NetServer, CreatingAllEntriesThenOneMore) {
    // The ids must run from 0 without a gap, which also shows that the table was empty at the
    // start.
    for (int i = 0; i < kSocketTableSize; ++i)
        ASSERT_EQ(CreateSocket(0), i);
    EXPECT_EQ(testvalues::ErrorOf([&] { CreateSocket(0); }), "Cannot allocate any more sockets");
}

// A socket made with the heap refused at each request, muted and raising: no slot is taken and no block
// kept until the socket is whole.
TEST_F(NetServer, ASocketRefusedMemoryTakesNoSlotAndKeepsNothing) {
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError})
        heapcountdown::EachRefusalFrom(
            [] {}, [&] { CallBuiltin("network_create_socket", Reals({0})); },
            [&](const heapcountdown::Run& run) {
                // The table is empty before each run, so the new socket can go nowhere but to slot
                // 0.
                const SocketSlot* slot = Socket_Slot(0);
                ASSERT_NE(slot, nullptr);
                if (run.refused) {
                    EXPECT_FALSE(slot->used) << "refused at request " << run.allowed;
                } else {
                    EXPECT_TRUE(slot->used && slot->socket != nullptr);
                    // Frees slot 0 again; otherwise the next run would look at this run's socket.
                    CallBuiltin("network_destroy", Reals({0}));
                }
            },
            answer);
}

TEST_F(NetServer, DebuggerLinkListensOnLoopbackOnly) {
    // Built directly, outside the socket table, so that the listener's bound address can be read
    // from it.
    qxServer server(false);
    ASSERT_EQ(server.Start(0, 0, 4, true), 0);
    PlatformAddress local;
    ASSERT_EQ(PlatformSocket_LocalAddress(server.listener->handle, &local), 0);
    // Room for the longest dotted address, 15 characters, and its terminator.
    char text[16];
    PlatformSocket_FormatIp(local.ip, text);
    EXPECT_STREQ(text, "127.0.0.1");
}

// How many descriptors the process holds.
int OpenDescriptors() {
    int count = 0;
    // The count includes "." and ".." and the descriptor opendir itself holds, so it runs three
    // too high. That is the same at every call, and the tests compare two counts. If the directory
    // cannot be opened the result is 0.
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr)
            ++count;
        closedir(dir);
    }
    return count;
}

// A server made with the heap refused at each request, muted and raising: it is in its slot with its
// listening socket, or no slot is taken and no block or socket kept.
TEST_F(NetServer, AServerRefusedMemoryTakesNoSlotAndKeepsNothing) {
    const int before = OpenDescriptors();
    for (const char* name : {"network_create_server", "network_create_server_raw"})
        for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError})
            heapcountdown::EachRefusal([&] { CallBuiltin(name, Reals({0, 0, 4})); },
                                       [&](const heapcountdown::Run& run) {
                                           const SocketSlot* slot = Socket_Slot(0);
                                           // A refusal may be survived, so the slot decides what
                                           // to expect and not run.refused: a used slot has to
                                           // hold a listening server, and an empty one is allowed
                                           // only after a refusal.
                                           if (slot->used) {
                                               ASSERT_NE(slot->server, nullptr);
                                               EXPECT_NE(slot->server->listener, nullptr);
                                               CallBuiltin("network_destroy", Reals({0}));
                                           } else {
                                               EXPECT_TRUE(run.refused) << name;
                                           }
                                           // Compared after every run, so a listening socket left
                                           // open is pinned to the request that was refused.
                                           EXPECT_EQ(OpenDescriptors(), before)
                                               << name << " refused from " << run.allowed;
                                       },
                                       answer);
}

// A datagram server with one request refused, not raised, and the rest served: it is made whole (its
// receive buffer with its block) or not at all.
TEST_F(NetServer, ADatagramServerWithOneRefusalIsMadeWholeOrNotAtAll) {
    const bool ran = heapcountdown::EachSingleRefusal([&] { CallBuiltin("network_create_server_raw", Reals({1, 0, 4})); },
                                                      [&](bool) {
                                                          const SocketSlot* slot = Socket_Slot(0);
                                                          // Not made at all is one of the two outcomes
                                                          // allowed.
                                                          if (!slot->used) return;
                                                          ASSERT_NE(slot->server, nullptr);
                                                          const qxSocket* listener = slot->server->listener;
                                                          ASSERT_NE(listener, nullptr);
                                                          // A datagram server receives into its listener's
                                                          // debuggerBuffer. Both the object and its data block
                                                          // are checked, since either request may be the one
                                                          // refused.
                                                          ASSERT_NE(listener->debuggerBuffer, nullptr);
                                                          EXPECT_NE(listener->debuggerBuffer->data, nullptr);
                                                          CallBuiltin("network_destroy", Reals({0}));
                                                      });
    EXPECT_TRUE(ran);
}

TEST_F(NetServer, ThousandClientsInRandomFragments) {
    constexpr int kClients = 1000;
    constexpr int kPackets = 3;
    const int before = OpenDescriptors();
    // The limit equals the number of clients, so the last one must still fit. Both ends live in
    // this process: about 2000 descriptors are open at once, and the system has to allow that
    // many.
    const int server = CreateServer(0, kClients);
    std::vector<int> clients;
    std::map<int, int> clientOfPort; // the plain client's port -> its index
    for (int i = 0; i < kClients; ++i) {
        const int fd = PlatformSocket_Create(true);
        ASSERT_EQ(PlatformSocket_Connect(fd, Loopback(ServerPort(server))), 0);
        PlatformSocket_SetReadTimeout(fd, 3000);
        clients.push_back(fd);
        clientOfPort[LocalPort(fd)] = i;
        Network_Process(); // accept as they come, so the backlog never fills
    }
    // Answered only after all have connected, so the server holds a thousand unfinished handshakes
    // at the same time.
    for (int fd : clients)
        AnswerHandshake(fd);
    std::map<int, int> socketOfClient; // index -> the server's id of it
    // Connect events may come in any order. The peer's port in the event leads back to the
    // client's index, and so to the id the server gave it.
    ASSERT_TRUE(PumpUntil([&] {
        for (const NetEvent& event : TakeEvents())
            if (event.type == 1) socketOfClient[clientOfPort[event.otherPort]] = event.socket;
        return socketOfClient.size() == kClients;
    }));

    // Every client's packets, cut at random places and sent interleaved with the others'.
    std::mt19937 random(7);
    std::vector<std::string> streams(kClients);
    for (int i = 0; i < kClients; ++i)
        for (int p = 0; p < kPackets; ++p)
            streams[i] += Packet("client " + std::to_string(i) + " packet " + std::to_string(p) +
                                 std::string(random() % 300, 'x'));
    std::vector<size_t> sent(kClients, 0);
    std::map<int, std::vector<std::string>> received;
    size_t left = kClients;
    // In each round every unfinished client sends one piece, then the server runs once. A stream
    // of 350 bytes therefore needs at least two rounds.
    while (left > 0) {
        for (int i = 0; i < kClients; ++i) {
            if (sent[i] == streams[i].size()) continue;
            // A piece is 1 to 200 bytes and never empty, so the loop ends. Pieces shorter than 12
            // bytes cut even the headers.
            const size_t piece = std::min<size_t>(1 + random() % 200, streams[i].size() - sent[i]);
            SendPlain(clients[i], streams[i].substr(sent[i], piece));
            sent[i] += piece;
            if (sent[i] == streams[i].size()) --left;
        }
        Network_Process();
        for (const NetEvent& event : TakeEvents())
            received[event.id].push_back(event.bytes);
    }
    size_t total = 0;
    ASSERT_TRUE(PumpUntil([&] {
        for (const NetEvent& event : TakeEvents())
            received[event.id].push_back(event.bytes);
        // Counted afresh at each pump, because the map already holds what came in during the
        // sending loop.
        total = 0;
        for (const auto& [id, packets] : received)
            total += packets.size();
        return total >= kClients * kPackets;
    }));
    // The wait ends at 3000 or more; this rules out packets delivered twice.
    EXPECT_EQ(total, static_cast<size_t>(kClients * kPackets));
    for (int i = 0; i < kClients; ++i) {
        const std::vector<std::string>& packets = received[socketOfClient[i]];
        ASSERT_EQ(packets.size(), static_cast<size_t>(kPackets)) << i;
        // rfind from position 0 tests for a prefix, which proves owner and order. The random
        // filler behind it is not compared.
        for (int p = 0; p < kPackets; ++p)
            EXPECT_EQ(packets[p].rfind("client " + std::to_string(i) + " packet " + std::to_string(p), 0), 0u);
    }

    for (int fd : clients)
        PlatformSocket_Close(fd);
    int disconnects = 0;
    ASSERT_TRUE(PumpUntil([&] {
        for (const NetEvent& event : TakeEvents())
            disconnects += event.type == 2;
        return disconnects >= kClients;
    }));
    EXPECT_EQ(disconnects, kClients);
    // The disconnects were awaited first and the server goes last, so every descriptor opened
    // since the first count must be closed by now.
    CallBuiltin("network_destroy", Reals({double(server)}));
    EXPECT_EQ(OpenDescriptors(), before);
}

// A suite of its own, so that its process has made no closing list before: every socket a destroy
// closes while its peer is still there joins that list, and the list's first memory is refused here.
class NetDestroyRefused : public NetServer {};

// A destroy whose memory is refused, of a server with a client and of the client alone, leaves the
// table whole: the entry is as before, or gone with its sockets. A later destroy still takes it all.
TEST_F(NetDestroyRefused, TheTableStaysWhole) {
    Io_AddIntegrityFamilies();
    for (const bool wholeServer : {true, false}) {
        SCOPED_TRACE(wholeServer ? "the server destroyed" : "its client destroyed");
        const int server = CreateServer(0, 4, true);
        // The peer stays connected on purpose: closing a socket whose peer is still there is what
        // needs the closing list.
        PlainConnect(ServerPort(server));
        int client = -1;
        ASSERT_TRUE(PumpUntil([&] {
            for (const NetEvent& event : TakeEvents())
                if (event.type == 1) client = event.socket;
            return client >= 0;
        }));
        const int target = wholeServer ? server : client;
        // Function, arguments and result are made ready beforehand, because the countdown refuses
        // the test's own heap requests on this thread as well.
        const BuiltinFunctionPtr destroy = BuiltinByName("network_destroy");
        RValue args[1] = {testvalues::Real(target)};
        testvalues::Held result;
        bool threw = false;
        MemoryManager_SetThreadHeapCountdown(0);
        try {
            destroy(result.get(), nullptr, nullptr, 1, args);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        // Lifted before the integrity check, which needs memory for its own results.
        MemoryManager_SetThreadHeapCountdown(-1);
        const std::vector<IntegrityFault> faults = Integrity_Check("sockets");
        EXPECT_TRUE(faults.empty()) << Integrity_Describe("the refused destroy", faults);
        // The later destroys of the first round may already have given the closing list its
        // memory, so the second round need not throw.
        if (threw) {
            EXPECT_NE(Socket_Find(target), nullptr) << "a refused destroy takes nothing away";
        }
        // One of the ids may be gone already, the client's for instance once its server was
        // destroyed; destroying it again must do no harm.
        for (const int id : {client, server})
            CallBuiltin("network_destroy", Reals({double(id)}));
        EXPECT_EQ(Socket_Find(server), nullptr);
        EXPECT_EQ(Socket_Find(client), nullptr);
        EXPECT_TRUE(Integrity_Check("sockets").empty());
    }
}

// A server whose memory is refused while it takes a new client, at each of its requests in turn,
// leaves no client connected and unserved: once memory is there again the client gets the greeting,
// or its connection ends at once. Neither waits out the client's connect time-out.
TEST_F(NetServer, AClientTakenWithoutMemoryIsGreetedOrClosed) {
    const int before = OpenDescriptors();
    const int server = CreateServer(0, 8);
    ASSERT_GE(server, 0);
    // Run 0 refuses the first request, run 1 the second, and so on, until a run gets by without a
    // refusal.
    for (int64_t allowed = 0;; ++allowed) {
        // Stops the test if the requests never stay within what is allowed.
        ASSERT_LT(allowed, 500);
        const int client = PlainConnect(ServerPort(server));
        // Read after the connect, so that the requests of the poll alone are counted.
        const uint64_t start = MemoryManager_ThreadAllocationCount();
        MemoryManager_SetThreadHeapCountdown(allowed);
        try {
            Network_PollServers();
        } catch (const std::bad_alloc&) {
        }
        MemoryManager_SetThreadHeapCountdown(-1);
        // With 3 allowed, a fourth request makes the difference 4 and means a refusal; a
        // difference of 3 means all were served.
        const bool refused = MemoryManager_ThreadAllocationCount() - start > static_cast<uint64_t>(allowed);
        // Memory is back, so this poll is the server's chance to greet the client or to close it.
        Network_PollServers();
        char first = 0;
        const ssize_t got = ::recv(client, &first, 1, 0);
        // A byte is the greeting and 0 the end of the connection. EAGAIN means the read time-out
        // passed with neither; another error, such as a reset, counts as ended.
        EXPECT_TRUE(got >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            << "a client left waiting, the heap refused from request " << allowed;
        ClosePlain(client);
        // Lets the server notice the departure, so that clients of earlier runs do not use up its
        // limit of 8.
        Network_PollServers();
        // Left only after the checks, so the run without a refusal is checked too.
        if (!refused) break;
    }
    CallBuiltin("network_destroy", Reals({double(server)}));
    EXPECT_EQ(OpenDescriptors(), before);
}

} // namespace
