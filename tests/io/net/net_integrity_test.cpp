// The "sockets" family of the integrity check: a raw server with two connected clients and a socket
// report nothing, and each rule broken on them, one at a time, is reported.
#include "base/integrity/integrity_check.h"
#include "io/io_integrity.h"
#include "io/net/net_server.h"
#include "io/net/net_world.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// Builds a consistent socket table for each test: a raw server, two clients it accepted and one
// independent socket. The tests then damage single fields through the pointers kept here.
class NetIntegrity : public nettest::NetWorld {
  protected:
    void SetUp() override {
        nettest::NetWorld::SetUp();
        Io_AddIntegrityFamilies();
        serverId = static_cast<int32_t>(CallBuiltinNumber("network_create_server_raw", Reals({0, 0, 4})));
        ASSERT_GE(serverId, 0);
        socketId = static_cast<int32_t>(CallBuiltinNumber("network_create_socket", Reals({1})));
        ASSERT_GE(socketId, 0);
        // The server was asked for port 0, so the port it really listens on is read back.
        PlainConnect(ServerPort(serverId));
        PlainConnect(ServerPort(serverId));
        server = Socket_Slot(serverId)->server;
        // Clients are accepted only while frames are pumped, so the connections made above count
        // once both have been taken in.
        ASSERT_TRUE(PumpUntil([&] { return server->clientCount == 2; }));
        nettest::TakeEvents();
        // members[0] is the listening socket, so the first client is at index 1 and two clients
        // make three members.
        client = server->members[1];
    }

    // Runs the check on this family alone and keeps just the rule texts; an empty list means the
    // table is consistent.
    static std::vector<std::string> Rules() {
        std::vector<std::string> rules;
        for (const IntegrityFault& fault : Integrity_Check("sockets"))
            rules.push_back(fault.rule);
        return rules;
    }

    int32_t serverId = -1;
    int32_t socketId = -1;
    qxServer* server = nullptr;
    qxSocket* client = nullptr;
};

// Sets a field for the life of the scope.
template <typename T> struct Swap {
    T& field;
    T saved;
    // The old value is saved before the new one is written. With a socketId of 5, for example, the
    // field reads 900 inside the scope and 5 again after it.
    Swap(T& f, T value) : field(f), saved(f) { field = value; }
    ~Swap() { field = saved; }
};

TEST_F(NetIntegrity, AServerWithClientsAndASocketReportNothing) {
    EXPECT_EQ(Rules(), std::vector<std::string>{});
    // The id is read before the call, and client is not used afterwards, since this destroys the
    // socket it points to.
    CallBuiltin("network_destroy", Reals({double(client->socketId)}));
    EXPECT_EQ(server->clientCount, 1);
    EXPECT_EQ(Rules(), std::vector<std::string>{}) << "a client destroyed by its id leaves its server";
}

TEST_F(NetIntegrity, EachBrokenRuleIsReported) {
    SocketSlot& socketSlot = *Socket_Slot(socketId);
    SocketSlot& clientSlot = *Socket_Slot(client->socketId);
    // The last entry of the table, expected to be unused because the fixture opens only a few
    // sockets.
    SocketSlot& free = *Socket_Slot(kSocketTableSize - 1);
    // Taken before the cases run, because one of them empties the slot and others still need the
    // socket itself.
    qxSocket* socket = socketSlot.socket;
    std::vector<std::string> rules;
    // Stores the faults while the damage is in place. They are compared only after the Swap has
    // ended, so a failed expectation cannot leave the table broken.
    const auto check = [&] { rules = Rules(); };
    const struct {
        const char* name;
        std::function<void()> breakAndCheck; // breaks one rule, checks, and mends it again
        const char* expected;
    } cases[] = {
        {"free entry", [&] { Swap<qxSocket*> s(free.socket, socket); check(); }, "free entry holds a socket or a server"},
        {"empty entry", [&] { Swap<qxSocket*> s(socketSlot.socket, nullptr); check(); }, "used entry holds nothing"},
        {"both", [&] { Swap<qxServer*> s(socketSlot.server, server); check(); }, "used entry holds a socket and a server"},
        {"socket id", [&] { Swap<int32_t> s(socket->socketId, 900); check(); }, "socket carries the id 900"},
        {"two entries", [&] { Swap<qxSocket*> s(clientSlot.socket, socket); check(); }, "sits in two entries"},
        {"owned socket", [&] { Swap<qxServer*> s(socket->owningServer, server); check(); },
         "socket belongs to a server but is not its client"},
        {"ownerless client", [&] { Swap<qxServer*> s(client->owningServer, nullptr); check(); },
         "server's client belongs to no server of the table"},
        {"client count", [&] { Swap<int32_t> s(server->clientCount, 3); check(); }, "server counts 3 clients and lists 2"},
        {"unlisted client",
         [&] {
             // Shortening the list is no field assignment, so Swap does not fit. Taking the last
             // client off and pushing it back keeps the order, while clientCount stays at 2
             // throughout.
             qxSocket* last = server->members.back();
             server->members.pop_back();
             check();
             server->members.push_back(last);
         },
         "entries are its clients"},
        {"server id", [&] { Swap<int32_t> s(server->socketId, 900); check(); }, "server carries the id 900"},
        {"listener id", [&] { Swap<int32_t> s(server->listener->socketId, 900); check(); },
         "server's listening socket carries the id 900"},
        {"members", [&] { Swap<qxSocket*> s(server->members[0], client); check(); },
         "server's members do not start with its listening socket"},
        {"client entry", [&] { Swap<bool> s(clientSlot.serverClient, false); check(); },
         "does not hold the entry of its id"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        test.breakAndCheck();
        bool found = false;
        // One broken field can violate several rules at once, so it is enough that one text
        // contains the expected part.
        for (const std::string& rule : rules)
            found = found || rule.find(test.expected) != std::string::npos;
        EXPECT_TRUE(found) << "expected \"" << test.expected << "\" among " << testing::PrintToString(rules);
        // Each case must leave the table as it found it, or its damage would show up in the next
        // one.
        EXPECT_EQ(Rules(), std::vector<std::string>{}) << "mended again";
    }
}

} // namespace
