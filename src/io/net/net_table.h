// The socket table: 1024 entries whose indices are the ids scripts hold for sockets and servers, the
// "SocketMutex" that guards it and every socket and server, the per-frame network work, and the
// network events (asynchronous kind 68) that the layer posts.
//
// Lock order: "SocketMutex", then "DsMutex"; posting takes "HttpMutex" itself.
#pragma once

#include <cstdint>

class qxServer;
class qxSocket;

constexpr int32_t kSocketTableSize = 1024;
constexpr int32_t kNetworkEventKind = 68;
// How long a destroyed connection whose peer takes nothing may go on owing it bytes before it is cut.
constexpr int64_t kSocketCloseDrainMicroseconds = 5'000'000;

struct SocketSlot {
    bool used = false;
    bool serverClient = false; // a client accepted by a server, which reads it
    qxSocket* socket = nullptr;
    qxServer* server = nullptr;
};

void SocketMutex_Lock();
void SocketMutex_Unlock();
// Holds "SocketMutex" for the life of the scope.
class SocketMutexLock {
  public:
    SocketMutexLock() { SocketMutex_Lock(); }
    ~SocketMutexLock() { SocketMutex_Unlock(); }
    SocketMutexLock(const SocketMutexLock&) = delete;
    SocketMutexLock& operator=(const SocketMutexLock&) = delete;
};

// The entry of an id (null outside 0..1023). Under the mutex.
SocketSlot* Socket_Slot(int32_t id);
// The first free entry, taken with no socket and no server; -1 when all are used.
int32_t Socket_AllocSlot();
// The socket of a used entry: its socket, or a server's listening socket; null otherwise.
qxSocket* Socket_Find(int32_t id);

// Destroys the entry of an id: a server with its clients (no events), or a socket (taken out of every
// server's client table). Ids above 1023 log "FreeSocket: Specified socket %d invalid\n". A connection
// ends as its peer expects (a WebSocket Close frame, 1000): what it still owes the peer is written as
// the socket drains, then its sending side ends and its input is read and dropped until the peer ends
// too; once the peer has taken nothing for kSocketCloseDrainMicroseconds the socket closes all the same.
void Network_DestroySocket(int32_t id);
// The same for the entry that holds the socket record; a record not in the table is left alone.
void FreeSocket(qxSocket* socket);

// The per-frame work: sending what waits, connects, reading every socket and server, the
// reliable-UDP timers, then the connections that are closing.
void Network_Process();
// Polls every server of the table (while a blocking connect waits).
void Network_PollServers();
// Destroys every entry (at game end).
void Network_Shutdown();

// Events. Connect (type 1) or disconnect (type 2) of a server's client.
void Network_PostConnectEvent(int32_t serverId, int32_t clientId, int32_t port, int32_t peerPort, const char* ip,
                              bool connected);
// Data (type 3): the buffer is destroyed after the event; messageType -1 leaves "message_type" out.
void Network_PostDataEvent(const qxSocket* socket, int32_t id, int32_t bufferId, int32_t size, int32_t messageType);
// The result of a non-blocking connect (type 4).
void Network_PostConnectResult(const qxSocket* socket, bool succeeded);
