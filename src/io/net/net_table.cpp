#include "io/net/net_table.h"

#include "base/console/console.h"
#include "base/threads/mutex.h"
#include "builtins/ds/ds_locked.h"
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_tables.h"
#include "io/async_queue.h"
#include "io/net/net_rudp.h"
#include "io/net/net_server.h"
#include "io/net/net_socket.h"

#include <algorithm>
#include <vector>

namespace {

Mutex s_socketMutex;
SocketSlot s_slots[kSocketTableSize];

// Sockets out of the table that still owe their peer bytes (the rest of a frame, a Close frame): they
// are written as the sockets drain, and each socket is deleted once done or past its deadline, which
// moves on whenever the peer took bytes, so a slow peer still gets everything.
struct ClosingSocket {
    qxSocket* socket;
    int64_t deadline;
    size_t unsent;
};
std::vector<ClosingSocket> s_closing;

// Closes a socket that left the table: its connection ends as the peer expects, without waiting.
void CloseSocket(qxSocket* socket) {
    socket->BeginClose();
    socket->connectionState = kSocketClosed;
    if (socket->DrainForClose()) {
        delete socket;
        return;
    }
    socket->owningServer = nullptr;
    s_closing.push_back({socket, Network_Now() + kSocketCloseDrainMicroseconds, socket->Unsent()});
}

void DrainClosingSockets() {
    const int64_t now = Network_Now();
    std::erase_if(s_closing, [now](ClosingSocket& closing) {
        if (!closing.socket->DrainForClose()) {
            const size_t unsent = closing.socket->Unsent();
            if (unsent < closing.unsent) closing.deadline = now + kSocketCloseDrainMicroseconds;
            closing.unsent = unsent;
            if (now <= closing.deadline) return false;
        }
        delete closing.socket;
        return true;
    });
}

void DestroyServerEntry(SocketSlot& slot) {
    qxServer* server = slot.server;
    for (SocketSlot& other : s_slots) {
        if (!other.used || !other.serverClient || other.socket == nullptr) continue;
        if (other.socket->owningServer != server) continue;
        CloseSocket(other.socket);
        other = SocketSlot{};
    }
    server->CloseListener();
    delete server;
}

void DestroySocketEntry(SocketSlot& slot) {
    qxSocket* socket = slot.socket;
    for (SocketSlot& other : s_slots)
        if (other.used && other.server != nullptr) other.server->RemoveClient(socket);
    CloseSocket(socket);
}

// How many sockets the entry's destruction closes: its socket, or a server's clients of the table.
size_t SocketsClosedWith(const SocketSlot& slot) {
    if (slot.server == nullptr) return slot.socket != nullptr ? 1 : 0;
    size_t count = 0;
    for (const SocketSlot& other : s_slots)
        if (other.used && other.serverClient && other.socket != nullptr && other.socket->owningServer == slot.server)
            ++count;
    return count;
}

void DestroyEntry(int32_t id) {
    SocketMutexLock lock;
    SocketSlot& slot = s_slots[id];
    if (!slot.used) return;
    // Every socket closed here may still owe its peer bytes: the closing list has room for all of them
    // before the entry is touched, so a refusal leaves the entry and its sockets as they were.
    if (const size_t needed = s_closing.size() + SocketsClosedWith(slot); needed > s_closing.capacity())
        s_closing.reserve(std::max(needed, 2 * s_closing.capacity()));
    slot.used = false;
    if (slot.server != nullptr)
        DestroyServerEntry(slot);
    else if (slot.socket != nullptr)
        DestroySocketEntry(slot);
    slot = SocketSlot{};
}

} // namespace

void SocketMutex_Lock() {
    s_socketMutex.Lock();
}

void SocketMutex_Unlock() {
    s_socketMutex.Unlock();
}

SocketSlot* Socket_Slot(int32_t id) {
    return id >= 0 && id < kSocketTableSize ? &s_slots[id] : nullptr;
}

int32_t Socket_AllocSlot() {
    SocketMutexLock lock;
    for (int32_t id = 0; id < kSocketTableSize; ++id) {
        if (s_slots[id].used) continue;
        s_slots[id] = SocketSlot{};
        s_slots[id].used = true;
        return id;
    }
    return -1;
}

qxSocket* Socket_Find(int32_t id) {
    SocketSlot* slot = Socket_Slot(id);
    if (slot == nullptr || !slot->used) return nullptr;
    if (slot->server != nullptr) return slot->server->listener;
    return slot->socket;
}

void Network_DestroySocket(int32_t id) {
    if (id >= kSocketTableSize) {
        DebugConsole().Output("FreeSocket: Specified socket %d invalid\n", id);
        return;
    }
    if (id < 0) return;
    DestroyEntry(id);
}

void FreeSocket(qxSocket* socket) {
    SocketMutexLock lock;
    for (int32_t id = 0; id < kSocketTableSize; ++id) {
        if (s_slots[id].used && s_slots[id].socket == socket) {
            DestroyEntry(id);
            return;
        }
    }
}

void Network_Process() {
    SocketMutexLock lock;
    for (SocketSlot& slot : s_slots) {
        if (!slot.used) continue;
        if (slot.server != nullptr) {
            slot.server->Process();
            continue;
        }
        qxSocket* socket = slot.socket;
        if (socket == nullptr) continue;
        // A server's clients are flushed by their server.
        if (!slot.serverClient) socket->ProcessSend();
        socket->ProcessConnect();
        if (slot.serverClient || socket->receiveBlock.empty() || socket->connecting || socket->webConnecting ||
            socket->handshakeRunning || (socket->handle == kInvalidSocket && socket->webSocketClient == nullptr))
            continue;
        if (Socket_IsStreamType(socket->type))
            socket->Receive(nullptr);
        else
            socket->ReceiveDatagrams();
    }
    RUDP_ProcessTimers();
    DrainClosingSockets();
}

void Network_PollServers() {
    SocketMutexLock lock;
    for (SocketSlot& slot : s_slots)
        if (slot.used && slot.server != nullptr) slot.server->Process();
}

void Network_Shutdown() {
    SocketMutexLock lock;
    for (int32_t id = 0; id < kSocketTableSize; ++id)
        if (s_slots[id].used && !s_slots[id].serverClient) DestroyEntry(id);
    for (int32_t id = 0; id < kSocketTableSize; ++id)
        if (s_slots[id].used) DestroyEntry(id);
    // At the game's end what the closing sockets still owe is written as far as it goes at once.
    for (const ClosingSocket& closing : s_closing) {
        closing.socket->DrainForClose();
        delete closing.socket;
    }
    s_closing.clear();
    RUDP_Reset();
}

void Network_PostConnectEvent(int32_t serverId, int32_t clientId, int32_t port, int32_t peerPort, const char* ip,
                              bool connected) {
    const int32_t map = DsMap_CreateFromPairs(6, "type", connected ? 1.0 : 2.0, nullptr, "id", double(serverId), nullptr,
                                              "socket", double(clientId), nullptr, "port", double(port), nullptr,
                                              "other_port", double(peerPort), nullptr, "ip", 0.0, ip);
    Async_PostDSMapEvent(map, kNetworkEventKind);
}

void Network_PostDataEvent(const qxSocket* socket, int32_t id, int32_t bufferId, int32_t size, int32_t messageType) {
    SocketMutexLock lock;
    const int32_t map = DsMap_CreateFromPairs(6, "type", 3.0, nullptr, "id", double(id), nullptr, "buffer",
                                              double(bufferId), nullptr, "size", double(size), nullptr, "ip", 0.0,
                                              socket->peerIp, "port", double(socket->port), nullptr);
    if (messageType >= 0) DsMap_AddDoubleLocked(map, "message_type", messageType);
    Async_PostDSMapEventWithBuffer(map, bufferId, kNetworkEventKind);
}

void Network_PostConnectResult(const qxSocket* socket, bool succeeded) {
    SocketMutexLock lock;
    const int32_t map = DsMap_CreateFromPairs(5, "type", 4.0, nullptr, "socket", double(socket->socketId), nullptr,
                                              "id", double(socket->socketId), nullptr, "succeeded",
                                              succeeded ? 1.0 : 0.0, nullptr, "ip", 0.0, socket->peerIp);
    DsMap_AddDoubleLocked(map, "port", socket->port);
    Async_PostDSMapEvent(map, kNetworkEventKind);
}
