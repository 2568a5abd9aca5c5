// qxServer: a listening socket with its clients. A stream server accepts TCP connections up to its
// client limit, greets each with the engine's handshake (unless raw), upgrades WebSocket clients,
// reads its clients every frame and turns what they send into connect, disconnect and data events. A
// datagram server receives datagrams on its one socket. The debugger link is a stream server whose
// clients take no socket-table entry and whose debugger packets go to the debugger's hooks.
//
// Under "SocketMutex" (net_table.h).
#pragma once

#include <cstdint>
#include <vector>

class IBuffer;
class qxSocket;

// What the debugger link is told (installed by the debugger; each may be null).
struct NetDebuggerHooks {
    // A debugger packet from a connected debugger client, with the client's buffer rewound.
    void (*packet)(qxSocket* client, IBuffer* buffer, const uint8_t* bytes, int32_t size);
    // The client answered the handshake / disconnected.
    void (*connected)(qxSocket* client);
    void (*disconnected)(qxSocket* client);
};
void Network_SetDebuggerHooks(const NetDebuggerHooks* hooks);

constexpr int32_t kServerMaxMembers = 1024;
constexpr int32_t kServerDefaultClientLimit = 1014;
constexpr int32_t kServerDebugBufferSize = 131072;
// The largest debugger request a debugger client may send; a header announcing more closes it.
constexpr int32_t kServerDebugPacketLimit = 1 << 20;

class qxServer {
  public:
    explicit qxServer(bool raw);
    ~qxServer();
    qxServer(const qxServer&) = delete;
    qxServer& operator=(const qxServer&) = delete;

    // Makes, binds (the debugger link to 127.0.0.1 only, others to any address) and listens; port 0
    // takes a free port. 0 or a negative failure.
    int32_t Start(int32_t type, int32_t port, int32_t clientLimit, bool debuggerLink);
    void SetSocketId(int32_t id);
    // The per-frame work: accepting and reading clients, or reading datagrams.
    void Process();
    void AcceptClients();
    // One piece received from a client.
    void ProcessPacket(qxSocket* client, const uint8_t* bytes, int32_t size, int32_t messageType);
    // Takes the client out of the client table, lowering the count; true when it was there.
    bool RemoveClient(qxSocket* client);
    // Deletes the listening socket and frees the client table and the receive block.
    void CloseListener();
    // The WebSocket upgrade request of a client in state 4 (websocket_server.cpp).
    void ProcessWebSocketUpgrade(qxSocket* client, const uint8_t* bytes, int32_t size);

    qxSocket* listener = nullptr;
    std::vector<qxSocket*> members; // the listening socket first, then the clients in order of arrival
    std::vector<uint8_t> receiveBlock;
    int32_t datagramBufferSize = kServerDebugBufferSize;
    int32_t socketId = -1;
    bool raw;
    int32_t type = 0;
    int32_t clientLimit = kServerDefaultClientLimit;
    int32_t clientCount = 0;
    int32_t port = 0;

  private:
    void ReadDatagrams();
    void AcceptOne();
    void Refuse(qxSocket* client);
    // Ends a client whose connection is gone: out of the table, freed, and a disconnect event when it
    // was connected.
    void Disconnect(qxSocket* client);
    // Frees a client that is out of the table: the debugger's own are deleted, others go through FreeSocket.
    void Discard(qxSocket* client);
    void PostConnect(qxSocket* client, bool connected);
};
