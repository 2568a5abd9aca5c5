/*
 * Runs one listening socket and its clients from Process, which polls without waiting and then
 * either reads datagrams or accepts and reads stream clients. Start puts the listener at
 * members[0], and the client code counts on finding it there. A stream client's connectionState
 * decides how ProcessPacket takes its bytes: as an upgrade request, a handshake answer, or data to
 * post. A client that entered the table leaves through RemoveClient first and Discard second,
 * because Discard gives up the object.
 */
#include "io/net/net_server.h"

#include "base/console/console.h"
#include "io/buffer/buffer.h"
#include "io/net/net_socket.h"
#include "io/net/net_table.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// The pointer is kept, not a copy, so the table must outlive its installation. Each use loads it
// once into a local, so the null test and the call see the same table.
std::atomic<const NetDebuggerHooks*> s_debuggerHooks{nullptr};

// Null when memory refused its block without raising.
IBuffer* NewDebugBuffer() {
    auto buffer = std::make_unique<Buffer_Standard>(kServerDebugBufferSize, buffer_grow, 1);
    return buffer->data != nullptr ? buffer.release() : nullptr;
}

} // namespace

void Network_SetDebuggerHooks(const NetDebuggerHooks* hooks) {
    s_debuggerHooks.store(hooks);
}

qxServer::qxServer(bool isRaw) : raw(isRaw) {
    Winsock_Init();
    receiveBlock.resize(65536);
}

qxServer::~qxServer() {
    CloseListener();
}

int32_t qxServer::Start(int32_t serverType, int32_t onPort, int32_t limit, bool debuggerLink) {
    clientLimit = limit;
    type = serverType;
    // A refused type returns before the old listener is deleted, so that socket stays, though type
    // and clientLimit have already changed.
    if (type == eSocketType_bluetooth || type >= 8 || type < 0) return -1;
    delete listener;
    listener = new qxSocket(type);
    listener->debuggerLink = debuggerLink;
    listener->socketId = socketId;
    if (listener->CreateHandle() != 0 || listener->handle == kInvalidSocket) {
        DebugConsole().Output("Error: Can't open main server socket\n");
        return -1;
    }
    uint32_t ip = 0;
    if (debuggerLink) (void)Socket_ResolveAddress("127.0.0.1", &ip); // a dotted address stands as it is
    if (const int32_t failure = listener->Bind(ip, onPort); failure != 0) {
        DebugConsole().Output("cannot bind port ");
        return failure;
    }
    if (Socket_IsStreamType(type)) {
        if (const int32_t failure = listener->Listen(5); failure != 0) {
            DebugConsole().Output("cannot listen on selected port");
            return failure;
        }
    } else {
        listener->debuggerBuffer = NewDebugBuffer();
        if (listener->debuggerBuffer == nullptr) return -1;
    }
    PlatformAddress local;
    // With onPort 0 the system picks the port, say 50123, and this query learns it, so port holds
    // 50123 instead of 0. A failed query keeps onPort.
    port = PlatformSocket_LocalAddress(listener->handle, &local) == 0 ? local.port : onPort;
    listener->port = port;
    members.clear();
    // Room for 1024 entries, the listener included; AcceptOne refuses at that size, so adding
    // clients does not move the vector.
    members.reserve(kServerMaxMembers);
    members.push_back(listener);
    return 0;
}

void qxServer::SetSocketId(int32_t id) {
    socketId = id;
    if (listener != nullptr) listener->socketId = id;
}

void qxServer::Process() {
    if (listener == nullptr) return;
    if (Socket_IsStreamType(type))
        AcceptClients();
    else
        ReadDatagrams();
}

void qxServer::ReadDatagrams() {
    uint8_t readable = 0;
    if (PlatformSocket_PollReadable(&listener->handle, 1, &readable, 0) < 0) {
        Socket_LogLastError();
        return;
    }
    if (readable == 0) return;
    qxSocket* member = listener;
    // What waited when the read began: a peer sending faster than the frame runs never holds it here.
    const int64_t began = PlatformSocket_ArrivalClock();
    for (;;) {
        const int32_t next = PlatformSocket_NextDatagramSize(member->handle, began);
        if (next < 0) return;
        // Grows before the read so that the datagram fits whole: for 70000 bytes, 65536 becomes
        // 98304. The block keeps its new size for later frames.
        while (receiveBlock.size() < static_cast<size_t>(next))
            receiveBlock.resize(receiveBlock.size() + 32768);
        char ip[16] = {};
        int32_t fromPort = 0;
        const int32_t got =
            member->ReadFrom(receiveBlock.data(), static_cast<int32_t>(receiveBlock.size()), 0, ip, &fromPort);
        // Zero is not an end here: an empty datagram is valid in UDP and is passed on.
        if (got < 0) return;
        // ProcessPacket gets no address, so the sender is left on the listener itself until the
        // next datagram overwrites it. The listening port stays in the server's own port field.
        std::snprintf(member->peerIp, sizeof member->peerIp, "%s", ip);
        member->port = fromPort;
        member->peerPort = fromPort;
        // hazards: no-script: a datagram server is never the debugger's link, whose server is TCP.
        ProcessPacket(member, receiveBlock.data(), got, -1);
    }
}

void qxServer::AcceptClients() {
    // What waits to be sent goes first; a client whose connection broke on sending, or that takes no
    // more sends, leaves as one that disconnected (what it still owes is written as it closes).
    for (qxSocket* client : std::vector<qxSocket*>(members.begin() + 1, members.end()))
        if (!client->FlushSendQueue() || client->sendStopped) Disconnect(client);
    // Copied after the sweep above, so clients dropped there are not in it, and handles and
    // readable keep matching indexes while AcceptOne and RemoveClient change members. A client
    // accepted in this pass is first read in the next.
    const std::vector<qxSocket*> working = members;
    std::vector<PlatformSocketHandle> handles(working.size());
    for (size_t i = 0; i < working.size(); ++i)
        handles[i] = working[i]->handle;
    std::vector<uint8_t> readable(working.size(), 0);
    if (PlatformSocket_PollReadable(handles.data(), static_cast<int32_t>(handles.size()), readable.data(), 0) < 0) {
        Socket_LogLastError();
        return;
    }
    for (size_t i = 0; i < working.size(); ++i) {
        if (readable[i] == 0) continue;
        qxSocket* client = working[i];
        if (client == listener) {
            AcceptOne();
            continue;
        }
        const bool read = client->Receive(this);
        // Checked before the read result: a client marked for dropping gets no disconnect event,
        // even if its read failed too. Its debugger hook runs only when the handshake was
        // completed, unlike in Disconnect.
        if (client->dropPending) {
            if (client->debuggerLink && client->connectionState == kSocketConnected) {
                if (const NetDebuggerHooks* hooks = s_debuggerHooks.load(); hooks != nullptr && hooks->disconnected != nullptr)
                    hooks->disconnected(client);
            }
            RemoveClient(client);
            Discard(client);
            continue;
        }
        if (!read) Disconnect(client);
    }
}

void qxServer::Disconnect(qxSocket* client) {
    DebugConsole().Output("Client(%d) Disconnected: %s\n", client->socketId, client->peerIp);
    if (client->debuggerLink) {
        if (const NetDebuggerHooks* hooks = s_debuggerHooks.load(); hooks != nullptr && hooks->disconnected != nullptr)
            hooks->disconnected(client);
    }
    RemoveClient(client);
    // Copied now because Discard may free the client before the event is posted.
    const int32_t state = client->connectionState;
    const int32_t clientId = client->socketId, clientPort = client->peerPort;
    const std::string ip = client->peerIp;
    const bool debugger = client->debuggerLink;
    // A connection that failed or that its peer ended gets no Close frame of ours; one that answered
    // the peer's Close closes once the answer went. One that took no more sends gets its Close behind
    // what it still owes.
    if (!client->sendStopped) client->closeSent = true;
    Discard(client);
    // A client that never answered the greeting had no connect event, so it gets no disconnect
    // event either.
    if (!debugger && (state == kSocketConnected || state == kSocketAwaitingUpgrade))
        Network_PostConnectEvent(socketId, clientId, port, clientPort, ip.c_str(), false);
}

// For a client not yet in members or clientCount, so it is deleted directly and callers must not
// touch it afterwards. A goodbye cut short is only logged.
void qxServer::Refuse(qxSocket* client) {
    client->ReadPeerAddress();
    DebugConsole().Output("Client Refused: %s\n", client->peerIp);
    if (client->Write(kServerGoodbye, kServerGoodbyeSize) < kServerGoodbyeSize) DebugConsole().Output("send error");
    delete client;
}

void qxServer::AcceptOne() {
    const PlatformSocketHandle accepted = listener->Accept();
    if (accepted == kInvalidSocket) return;
    qxSocket* client = qxSocket::qxSocketAccepted(accepted, type, true);
    client->owningServer = this;
    client->SetTimeouts(120, 120);
    // members counts the listener, so at most 1023 clients fit whatever clientLimit says; with a
    // limit of 2, the third connection is refused.
    if (clientCount >= clientLimit || static_cast<int32_t>(members.size()) >= kServerMaxMembers) {
        Refuse(client);
        return;
    }
    int32_t id = -1;
    if (listener->debuggerLink) {
        client->debuggerLink = true;
    } else {
        id = Socket_AllocSlot();
        if (id < 0) {
            Refuse(client);
            return;
        }
        SocketSlot* slot = Socket_Slot(id);
        slot->serverClient = true;
        slot->socket = client;
    }
    client->socketId = id;
    ++clientCount;
    members.push_back(client);
    client->ReadPeerAddress();
    DebugConsole().Output("Client(%d) Connected: %s\n", id, client->peerIp);
    client->port = port;
    if (!raw && type != eSocketType_ws) {
        client->connectionState = kSocketAwaitingAnswer;
        // Success includes a greeting that is only queued, so a slow peer is kept. On failure the
        // client is already counted and may hold a slot, so it must go through RemoveClient and
        // Discard, not Refuse.
        if (!client->SendWhole(kHandshakeGreeting, kHandshakeGreetingSize)) {
            DebugConsole().Output("send error");
            RemoveClient(client);
            Discard(client);
            return;
        }
    }
    if (client->debuggerLink) client->debuggerBuffer = NewDebugBuffer();
    if (type == eSocketType_ws) {
        client->connectionState = kSocketAwaitingUpgrade;
    } else if (raw) {
        client->connectionState = kSocketConnected;
        PostConnect(client, true);
    }
}

void qxServer::PostConnect(qxSocket* client, bool connected) {
    Network_PostConnectEvent(socketId, client->socketId, port, client->peerPort, client->peerIp, connected);
}

void qxServer::ProcessPacket(qxSocket* client, const uint8_t* bytes, int32_t size, int32_t messageType) {
    // A datagram server passes its listener as the client, whose connectionState plays no part, so
    // the handshake branches are skipped.
    const bool datagram = Socket_IsDatagramType(type);
    if (!datagram && client->connectionState == kSocketAwaitingUpgrade) {
        ProcessWebSocketUpgrade(client, bytes, size);
    } else if (!datagram && client->connectionState == kSocketAwaitingAnswer) {
        if (!NetPacket_IsHandshakeAnswer(bytes, static_cast<size_t>(size))) {
            DebugConsole().Output("ERROR: login failed\n");
            // Only marked, since the caller is still using the client; AcceptClients removes and
            // discards it after Receive returns.
            client->dropPending = true;
            return;
        }
        uint8_t reply[kHandshakeReplySize];
        NetPacket_MakeHandshakeReply(reply);
        if (type == eSocketType_ws)
            client->WriteWebSocketFrame(kWsBinary, reply, kHandshakeReplySize);
        else
            client->SendWhole(reply, static_cast<int32_t>(kHandshakeReplySize));
        if (client->debuggerLink) {
            if (const NetDebuggerHooks* hooks = s_debuggerHooks.load(); hooks != nullptr && hooks->connected != nullptr)
                hooks->connected(client);
        } else {
            PostConnect(client, true);
        }
        client->connectionState = kSocketConnected;
    } else if (datagram || client->connectionState == kSocketConnected) {
        const NetDebuggerHooks* hooks = s_debuggerHooks.load();
        // The size test guards the two word reads. A packet with both words is consumed here even
        // with no hook installed; other bytes are posted as data.
        if (client->debuggerLink && size >= 12 && NetPacket_ReadWord(bytes) == kDebugPacketMagic &&
            NetPacket_ReadWord(bytes + 4) == kDebugPacketHeaderWord) {
            if (hooks != nullptr && hooks->packet != nullptr) {
                if (client->debuggerBuffer != nullptr) client->debuggerBuffer->Seek(0, 0);
                hooks->packet(client, client->debuggerBuffer, bytes, size);
            }
            return;
        }
        client->PostData(size, bytes, messageType);
    }
}

bool qxServer::RemoveClient(qxSocket* client) {
    // The search starts past the listener, except in an empty table, where begin + 1 would lie
    // beyond the end. A client not found changes nothing, so clientCount falls once per client.
    auto found = std::find(members.begin() + (members.empty() ? 0 : 1), members.end(), client);
    if (found == members.end() || client == listener) return false;
    members.erase(found);
    --clientCount;
    return true;
}

void qxServer::Discard(qxSocket* client) {
    if (client->debuggerLink || client->socketId < 0)
        delete client;
    else
        FreeSocket(client);
}

void qxServer::CloseListener() {
    delete listener;
    // Null makes later Process calls return at once and a second close harmless, as when the
    // destructor follows an explicit one. Client objects are not deleted here; only the table's
    // pointers to them go.
    listener = nullptr;
    members.clear();
    members.shrink_to_fit();
    receiveBlock.clear();
    receiveBlock.shrink_to_fit();
}
