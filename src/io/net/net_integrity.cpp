/*
 * Walks the socket table under the socket lock and reports entries, sockets and servers that
 * contradict each other. Each used entry is checked by itself first, as a server or as a socket,
 * while the walk collects what the entries hold and which server each client names. Those lists
 * are then compared across the table, which finds objects held twice and client counts that differ
 * between the two directions. It only reports and repairs nothing.
 */
#include "io/net/net_integrity.h"

#include "base/integrity/integrity_check.h"
#include "io/net/net_server.h"
#include "io/net/net_socket.h"
#include "io/net/net_table.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

// The server's own links and its members' entries; answers how many of its members are clients of the
// table (every member but the listening socket and the debugger's clients).
int32_t CheckServer(IntegrityReport& report, int32_t id, const qxServer& server) {
    // A wrong id is reported and the check goes on; a missing listening socket ends it, since the
    // checks below read through that pointer.
    if (server.socketId != id) report.Broken(id, "server carries the id %d", server.socketId);
    if (server.listener == nullptr) {
        report.Broken(id, "server has no listening socket");
        return 0;
    }
    if (server.listener->socketId != id)
        report.Broken(id, "server's listening socket carries the id %d", server.listener->socketId);
    // The loop below starts at index 1 and relies on the listening socket being at 0. Without that
    // order the members cannot be told apart, so the answer is 0 clients.
    if (server.members.empty() || server.members.front() != server.listener) {
        report.Broken(id, "server's members do not start with its listening socket");
        return 0;
    }
    // The debugger's clients are part of this count: four members mean a clientCount of 3, even if
    // one is the debugger's and the function answers 2.
    if (server.clientCount != static_cast<int32_t>(server.members.size()) - 1)
        report.Broken(id, "server counts %d clients and lists %zu", server.clientCount, server.members.size() - 1);
    int32_t clients = 0;
    for (size_t i = 1; i < server.members.size(); ++i) {
        const qxSocket* client = server.members[i];
        if (client->owningServer != &server) report.Broken(id, "server lists a client of another server");
        // A debugger's client must still name this server, checked above, but needs no table entry
        // and is left out of the count.
        if (client->debuggerLink) continue;
        ++clients;
        // The look-up goes from the client's id back to the entry, which must hold this very
        // socket; a null slot means the id has no entry.
        const SocketSlot* slot = Socket_Slot(client->socketId);
        if (slot == nullptr || !slot->used || !slot->serverClient || slot->socket != client)
            report.Broken(id, "server's client %d does not hold the entry of its id", client->socketId);
    }
    return clients;
}

// A socket's own links; a server's client's server goes into owners.
void CheckSocket(IntegrityReport& report, int32_t id, const SocketSlot& slot, std::vector<const qxServer*>& owners) {
    // The caller has already made sure that the entry holds a socket.
    const qxSocket& socket = *slot.socket;
    if (socket.socketId != id) report.Broken(id, "socket carries the id %d", socket.socketId);
    if (!slot.serverClient) {
        if (socket.owningServer != nullptr) report.Broken(id, "socket belongs to a server but is not its client");
        return;
    }
    const qxServer* server = socket.owningServer;
    const SocketSlot* serverSlot = server != nullptr ? Socket_Slot(server->socketId) : nullptr;
    // A server goes into owners only when its own entry holds it, so the later count uses
    // confirmed links. Otherwise the broken link is reported here, under the client's id.
    if (serverSlot == nullptr || !serverSlot->used || serverSlot->server != server)
        report.Broken(id, "server's client belongs to no server of the table");
    else
        owners.push_back(server);
}

} // namespace

void Network_CheckIntegrity(IntegrityReport& report) {
    // Held for the whole check, so the entries and the counts compared at the end come from the
    // same state of the table.
    SocketMutexLock lock;
    std::vector<const void*> held;
    std::vector<const qxServer*> owners; // each server's client's server
    std::vector<std::pair<const qxServer*, int32_t>> servers; // each server and the clients it lists
    for (int32_t id = 0; id < kSocketTableSize; ++id) {
        const SocketSlot& slot = *Socket_Slot(id);
        if (!slot.used) {
            if (slot.socket != nullptr || slot.server != nullptr || slot.serverClient)
                report.Broken(id, "free entry holds a socket or a server");
            continue;
        }
        // The two tests are equal when both pointers are set or both are null, so one comparison
        // catches both faults. Such an entry is left out of the later comparisons.
        if ((slot.socket != nullptr) == (slot.server != nullptr)) {
            report.Broken(id, "used entry holds %s", slot.socket != nullptr ? "a socket and a server" : "nothing");
            continue;
        }
        if (slot.server != nullptr) {
            held.push_back(slot.server);
            servers.emplace_back(slot.server, CheckServer(report, id, *slot.server));
        } else {
            held.push_back(slot.socket);
            CheckSocket(report, id, slot, owners);
        }
    }
    // Sorting puts equal pointers side by side, where adjacent_find sees them. The report carries
    // -1 because the fault belongs to no single entry, and it is made once however many repeats
    // there are.
    std::sort(held.begin(), held.end());
    if (std::adjacent_find(held.begin(), held.end()) != held.end())
        report.Broken(-1, "a socket or a server sits in two entries");
    // A client whose entry names its server but that the server does not list.
    std::sort(owners.begin(), owners.end());
    for (const auto& [server, listed] : servers) {
        // The length of the equal range is the number of entries that name this server: with
        // owners A, A, B, server A has 2. If A listed only 1, that is reported.
        const auto clients = std::equal_range(owners.begin(), owners.end(), server);
        if (clients.second - clients.first != listed)
            report.Broken(server->socketId, "server lists %d clients, %lld entries are its clients", listed,
                          static_cast<long long>(clients.second - clients.first));
    }
}
