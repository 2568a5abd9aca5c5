// qxSocket: one network endpoint of the network built-ins and of the debugger link: a TCP or UDP
// socket, a server-side connection accepted by a qxServer (possibly upgraded to WebSocket), or a
// WebSocket client connecting out.
//
// The record wraps the platform's socket calls with the network layer's console lines, carries the
// reading state of the engine's packet framing (net_packet.h) and of WebSocket frames
// (websocket_frame.h), and runs the client side of connecting: blocking or non-blocking, followed by
// the engine's connection handshake when wanted. Failures are console lines and negative results;
// nothing here raises a script error.
//
// Main thread (or the debugger link's thread) under "SocketMutex" (net_table.h).
#pragma once

#include "io/net/net_packet.h"
#include "io/net/net_send_queue.h"
#include "io/net/websocket_frame.h"
#include "platform/net/platform_socket.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IBuffer;
class qxServer;
class WebSocketClient;
struct WebSocketURL;

// The socket types scripts pass to network_create_socket and network_create_server.
enum eSocketType : int32_t {
    eSocketType_tcp = 0,
    eSocketType_udp = 1,
    eSocketType_bluetooth = 2,
    eSocketType_stream = 3,    // a stream type without behaviour of its own
    eSocketType_datagram = 4,  // 4 and 5: datagram types without behaviour of their own
    eSocketType_datagram2 = 5,
    eSocketType_ws = 6,
    eSocketType_wss = 7,
};

inline bool Socket_IsStreamType(int32_t type) {
    return type == 0 || type == 3 || type == 6 || type == 7;
}
inline bool Socket_IsDatagramType(int32_t type) {
    return type == 1 || type == 4 || type == 5;
}
inline bool Socket_IsWebSocketType(int32_t type) {
    return type == 6 || type == 7;
}

// Connection states of server-side clients.
enum SocketConnectionState : int32_t {
    kSocketAwaitingAnswer = 1,  // greeting sent, the handshake answer awaited
    kSocketConnected = 2,
    kSocketClosed = 3,
    kSocketAwaitingUpgrade = 4, // a WebSocket server's client before its upgrade request
};

// Results of a handshake step.
enum HandshakeResult : int32_t { kHandshakeFailed = 0, kHandshakeRunning = 1, kHandshakeDone = 2 };

// The process-wide settings of network_set_config options 0 and 1.
struct NetworkConnectSettings {
    int32_t timeoutMs = 50000; // 0 or more
    bool async = false;
};
NetworkConnectSettings& Network_ConnectSettings();

// The clock of the network layer (microseconds); tests may put in their own (null restores the
// runtime's clock).
int64_t Network_Now();
void Network_SetClock(int64_t (*clock)());

// 2 when the system reports a network connection, else 0.
int32_t Network_IsConnected();

// Starts the socket layer once for the process (a process-wide flag); 0.
int32_t Winsock_Init();
// The IPv4 address of a name ("localhost" is 127.0.0.1, a dotted address stands as it is, otherwise
// the first IPv4 address of the lookup); false when none is found (the lookup's error becomes the
// layer's last error).
[[nodiscard]] bool Socket_ResolveAddress(const char* name, uint32_t* ip);
// The look-up behind Socket_ResolveAddress (PlatformSocket_Resolve's contract); tests may put in their
// own (null restores the system's).
void Socket_SetResolver(int32_t (*resolver)(const char* name, uint32_t* ip));
// The resolved address as dotted text; empty when the name does not resolve.
std::string Socket_ResolveText(const char* name);
// Writes the text of the layer's last error to the debug console (errors without a text write nothing).
void Socket_LogLastError();
// The hexadecimal dump of -networkdebug: "%08x :: ", then " %02x" per byte and " %c" per byte
// (non-alphanumeric bytes as '.'), 16 bytes a line.
void Socket_HexDump(const uint8_t* bytes, int32_t size);

class qxSocket {
  public:
    explicit qxSocket(int32_t type);
    // The record around an accepted handle, with a 4096-byte receive block when asked.
    static qxSocket* qxSocketAccepted(PlatformSocketHandle handle, int32_t type, bool withReceiveBlock);
    ~qxSocket();
    qxSocket(const qxSocket&) = delete;
    qxSocket& operator=(const qxSocket&) = delete;

    void Reset();
    void AllocReceiveBlock(int32_t size);

    // Makes the OS socket when there is none: TCP for types 0, 6, 7 (no delay, linger as the debugger
    // flag says), UDP for type 1, nothing for other types; then non-blocking and the time-outs. 0 or
    // negative.
    int32_t CreateHandle();
    // A UDP socket for type 1, TCP for every other type, without options.
    int32_t CreatePlainHandle();
    // Binds (address given as IPv4 and port), retrying once with SO_REUSEADDR.
    int32_t Bind(uint32_t ip, int32_t port);
    int32_t Listen(int32_t backlog);
    // An accepted handle, the peer recorded; kInvalidSocket on failure (logged).
    [[nodiscard]] PlatformSocketHandle Accept();
    int32_t SetHardClose();
    int32_t SetTimeouts(int32_t readMs, int32_t writeMs);
    int32_t BytesAvailable();
    int32_t Read(void* block, int32_t size, int32_t flags);
    int32_t Write(const void* bytes, int32_t size);
    int32_t ReadFrom(void* block, int32_t size, int32_t flags, char* ipText, int32_t* port);
    // 0 all sent, -3 fewer sent, -2 a socket failure (logged), or the lookup's error negated (-1 when the
    // look-up failed without one).
    int32_t WriteTo(const char* address, int32_t port, const void* bytes, int32_t size);
    // As WriteTo, to an address already resolved.
    int32_t WriteToIp(uint32_t ip, int32_t port, const void* bytes, int32_t size);
    // One datagram to 255.255.255.255:port from the broadcast handle (made on first use); 0, -3, -2, or
    // -1 when the broadcast handle cannot be made.
    [[nodiscard]] int32_t SendBroadcast(int32_t port, const void* bytes, int32_t size);
    void Close();
    // 0 not yet writable, 1 connected, -1 the connect failed.
    int32_t PollConnect();
    // Reads the peer's address into the peer IP text and port; the port.
    int32_t ReadPeerAddress();

    // Connects the TCP socket (blocking, or non-blocking with the async setting); 0, or negative.
    int32_t Connect(const char* host, int32_t port);
    // The connect of the built-ins: WebSocket URLs through the client, the handshake when wanted.
    int32_t ConnectWrap(const char* hostOrUrl, int32_t port, bool handshakeWanted);
    // The per-frame progress of a non-blocking connect, WebSocket connect or handshake.
    void ProcessConnect();

    // Framing (net_stream.cpp): header and payload sent whole (SendWhole); the bytes with the header,
    // or -1.
    int32_t SendPacket(const void* payload, int32_t size);
    // One datagram, with the packet header when asked; bytes sent or WriteTo's negative result.
    int32_t SendDatagram(const char* address, int32_t port, const void* payload, int32_t size, bool withHeader);
    // One WebSocket message (server side or through the client); the payload size, or -1.
    int32_t SendWebSocket(const void* payload, int32_t size, bool withHeader, bool text);
    // Reads what a stream socket has and hands each piece to the server, or posts it; false when
    // nothing could be read (a connection that the peer closed or ended with its Close frame, which is
    // answered, or one dropped for a frame error).
    bool Receive(qxServer* server);
    // Reads every waiting datagram of a socket in the table and posts each.
    void ReceiveDatagrams();
    // One received piece as a data event (message type -1: none).
    void PostData(int32_t size, const uint8_t* bytes, int32_t messageType);
    // Whether the connection carries the engine's framing: it connected out with the handshake, its
    // server is not raw, or it is the debugger's link.
    bool CarriesFraming() const;
    // The handshake's read: 2 exactly n bytes, 1 not there yet, 0 failure or a message of another size.
    int32_t ReadExact(uint8_t* block, int32_t n);
    // One step of the client side of the handshake.
    int32_t ProcessKVSHandshake();

    // WebSocket server side (websocket_server.cpp): one unmasked final frame, with the packet header
    // in front of the payload when asked, sent whole (SendWhole); false when it cannot be.
    bool WriteWebSocketFrame(int32_t opcode, const void* payload, int32_t size, bool withHeader = false);
    // A Close frame with the status code (none when negative), once per connection.
    void WriteWebSocketClose(int32_t code);

    // Whole sends on stream connections (net_send.cpp). The head and then the body go out without
    // waiting; what the socket does not take now waits in the send queue and goes out, in order, as
    // the socket drains (FlushSendQueue, every frame). False, with nothing queued, when the bytes cannot
    // be sent whole: the connection failed (sendBroken), or the queue refuses them (net_send_queue.h):
    // the connection then takes no more sends (sendStopped) and ends once what was queued has gone out
    // (a server's client at once, with its disconnect event and the bytes written as it closes; a
    // socket that connected out by ProcessSend).
    bool SendWhole(const void* head, int32_t headSize, const void* body = nullptr, int32_t bodySize = 0);
    // Writes what waits without waiting; false once the connection is broken.
    bool FlushSendQueue();
    // The per-frame sending of a socket that connected out: what waits is written; a broken connection
    // is closed, and one that took no more sends ends its sending side once what was queued has gone.
    void ProcessSend();
    // Ending the connection as its peer expects (net_send.cpp): a WebSocket connection sends its Close
    // frame (1000) behind what is queued. Then DrainForClose writes what is left without waiting, ends
    // the sending side once all is written, and reads and drops what the peer still sends (closing with
    // unread bytes would reset the connection and lose what the system had yet to send); true once the
    // peer's end came (or the connection is gone), when the record may be deleted.
    void BeginClose();
    bool DrainForClose();
    // Reads and drops what waits (a bounded amount a call); true once the peer's end came or the
    // connection failed.
    bool DropInput();
    // The bytes still owed to the peer.
    size_t Unsent() const;

    PlatformSocketHandle handle = kInvalidSocket;
    PlatformSocketHandle broadcastHandle = kInvalidSocket;
    int32_t type;
    int32_t extraFlags = 0;
    PlatformAddress peerAddress;
    int32_t connectionState = 0;
    bool debuggerLink = false;
    bool connecting = false;
    bool webConnecting = false;
    bool handshakeWanted = false;
    bool handshakeRunning = false;
    bool reliableUDP = false;
    int32_t handshakeStep = 0;
    int64_t stepStartTime = 0;
    int64_t connectStartTime = 0;
    IBuffer* debuggerBuffer = nullptr;
    std::vector<uint8_t> receiveBlock;
    std::vector<uint8_t> sendBlock;
    SendQueue sendQueue;
    bool sendBroken = false;
    bool sendStopped = false; // the peer stopped reading: no more sends are taken
    bool sendShut = false;    // the sending side has ended
    bool closeSent = false; // a WebSocket Close frame went out, or none is to go (the connection failed)
    PacketStream packetRemainder;
    WebSocketFrameReader frameReader;
    int32_t socketId = -1;
    char peerIp[64] = {};
    int32_t port = 0;
    int32_t peerPort = 0;
    int32_t readTimeout = 120;
    int32_t writeTimeout = 120;
    std::string webSocketProtocol;
    std::unique_ptr<WebSocketURL> webSocketAddress;
    WebSocketClient* webSocketClient = nullptr;
    qxServer* owningServer = nullptr;
    // Set by the server when a piece it was handed ends the client; the reading stops and the server
    // frees the client afterwards.
    bool dropPending = false;

  private:
    void StartWebSocketClient();
    void DeleteWebSocketClient();
    // Where a read puts its bytes: Space hands out room for the next recv (at least 16384 bytes, the
    // block grown as needed), Took counts what the recv put there.
    struct ReadTarget {
        virtual uint8_t* Space(size_t* room) = 0;
        virtual void Took(size_t count) = 0;
    };
    // What is waiting, read without blocking into the target, one recv per piece of room until a recv
    // comes back short: the count read, 0 when the peer closed the connection or the read failed, -1
    // when nothing waits.
    int32_t ReadAvailable(ReadTarget& target);
    // The same into the receive block, from its start.
    int32_t ReadAvailable();
    // Splits bytes into packets (through the remainder) and hands each piece on.
    void DeliverPieces(qxServer* server, const uint8_t* bytes, size_t size, int32_t messageType);
    void HandPiece(qxServer* server, const uint8_t* bytes, int32_t size, int32_t messageType);
    bool ReceiveFromClient();
    // Reads the frames waiting on a server-side WebSocket connection straight into the frame reader and
    // hands on every complete message; false as Receive.
    bool ReceiveWebSocketFrames(qxServer* server);
    int32_t SendHandshakeMessage(const void* bytes, int32_t size);
    void BreakConnection(const char* why);
    // Sends or queues the bytes whole behind what waits, without the queue's bound; the connection's
    // waiting bytes were flushed just before. False when the connection failed.
    bool Transmit(const void* head, int32_t headSize, const void* body, int32_t bodySize);
};
