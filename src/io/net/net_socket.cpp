/*
 * Implements the part of qxSocket that sits directly on the platform's socket calls, together with
 * a few process-wide services: the network clock, name lookup, one-time startup and the hex dump.
 * A record first gets a handle, either from one of its create methods or from an accepted
 * connection, and binding, reading and writing then work on that handle until Close or the
 * destructor gives it up. Datagrams to a name are resolved first and then share one send helper
 * with broadcasts, which use a second handle of their own. Failures come back as negative numbers
 * or an invalid handle, often with a console line.
 */
#include "io/net/net_socket.h"

#include "base/console/console.h"
#include "base/time/timing.h"
#include "io/buffer/buffer.h"
#include "io/net/websocket_client_api.h"
#include "io/os_info.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The hooks are atomic so that one can be swapped while another thread is reading it; null selects
// the built-in function.
std::atomic<int64_t (*)()> s_clock{nullptr};
std::atomic<int32_t (*)(const char*, uint32_t*)> s_resolver{nullptr};
std::atomic<bool> s_started{false};

} // namespace

NetworkConnectSettings& Network_ConnectSettings() {
    // Built on the first call and shared from then on: a change made through the returned
    // reference is seen by every later caller.
    static NetworkConnectSettings settings;
    return settings;
}

int64_t Network_Now() {
    // Loaded once into a local, so the null test and the call use the same pointer even if the
    // hook changes in between.
    int64_t (*clock)() = s_clock.load();
    return clock != nullptr ? clock() : Timing_GetMicroseconds();
}

void Network_SetClock(int64_t (*clock)()) {
    s_clock.store(clock);
}

int32_t Network_IsConnected() {
    return OS_IsNetworkConnected() ? 2 : 0;
}

int32_t Winsock_Init() {
    // exchange returns the previous value, so only the call that finds false runs the startup;
    // later calls just return 0.
    if (!s_started.exchange(true)) PlatformSocket_Startup();
    return 0;
}

bool Socket_ResolveAddress(const char* name, uint32_t* ip) {
    if (name == nullptr) return false;
    // Replaced before the resolver is chosen, so an installed resolver sees the dotted address
    // too. The comparison is case-sensitive.
    if (std::strcmp(name, "localhost") == 0) name = "127.0.0.1";
    int32_t (*resolver)(const char*, uint32_t*) = s_resolver.load();
    return (resolver != nullptr ? resolver : PlatformSocket_Resolve)(name, ip) == 0;
}

void Socket_SetResolver(int32_t (*resolver)(const char* name, uint32_t* ip)) {
    s_resolver.store(resolver);
}

std::string Socket_ResolveText(const char* name) {
    uint32_t ip = 0;
    if (!Socket_ResolveAddress(name, &ip)) return std::string();
    char text[16];
    PlatformSocket_FormatIp(ip, text);
    return text;
}

void Socket_LogLastError() {
    if (const char* text = PlatformSocket_ErrorText(PlatformSocket_LastError())) DebugConsole().Output("%s", text);
}

void Socket_HexDump(const uint8_t* bytes, int32_t size) {
    for (int32_t line = 0; line < size; line += 16) {
        // Each byte takes 3 characters in the hex part and 2 in the text part, so a full line
        // needs 80 plus 12 for the offset prefix and one terminator: 93 of the 112 available.
        char text[16 * 5 + 32];
        int used = std::snprintf(text, sizeof text, "%08x :: ", line);
        // The last line may be short: with size 20 the second line starts at 16 and ends at 20,
        // showing 4 bytes. A size of 0 prints nothing.
        const int32_t end = line + 16 < size ? line + 16 : size;
        for (int32_t i = line; i < end; ++i)
            used += std::snprintf(text + used, sizeof text - used, " %02x", bytes[i]);
        for (int32_t i = line; i < end; ++i)
            used += std::snprintf(text + used, sizeof text - used, " %c", std::isalnum(bytes[i]) ? bytes[i] : '.');
        DebugConsole().Output("%s\n", text);
    }
}

qxSocket::qxSocket(int32_t socketType) : type(socketType) {
    Reset();
}

// Returns the connection fields to their defaults but only forgets the two handles, so open ones
// must be closed beforehand. The type, the receive block, the send queue and the WebSocket client
// are left as they are.
void qxSocket::Reset() {
    handle = kInvalidSocket;
    broadcastHandle = kInvalidSocket;
    readTimeout = 120;
    writeTimeout = 120;
    extraFlags = 0;
    connectionState = 0;
    debuggerLink = connecting = webConnecting = false;
    handshakeWanted = handshakeRunning = reliableUDP = false;
    handshakeStep = 0;
    peerIp[0] = 0;
}

qxSocket* qxSocket::qxSocketAccepted(PlatformSocketHandle accepted, int32_t socketType, bool withReceiveBlock) {
    // Owned from the start: a refusal of the socket or of its receive block closes the accepted handle,
    // so that the peer sees its connection end rather than wait unserved.
    std::unique_ptr<qxSocket> socket;
    try {
        // Until this succeeds no record exists whose destructor could close the accepted handle,
        // hence the explicit close in the catch block.
        socket = std::make_unique<qxSocket>(socketType);
    } catch (...) {
        PlatformSocket_Close(accepted);
        throw;
    }
    // From here the record owns the handle: if allocating the receive block throws, the unique_ptr
    // destroys the record, and its destructor closes the connection.
    socket->handle = accepted;
    if (withReceiveBlock) socket->AllocReceiveBlock(4096);
    // Ownership passes to the caller, who has to delete the record.
    return socket.release();
}

qxSocket::~qxSocket() {
    DeleteWebSocketClient();
    Close();
    PlatformSocket_Close(broadcastHandle);
    delete debuggerBuffer;
}

void qxSocket::AllocReceiveBlock(int32_t size) {
    receiveBlock.assign(static_cast<size_t>(size), 0);
}

int32_t qxSocket::CreateHandle() {
    if (handle != kInvalidSocket) return 0;
    // Types 2 to 5 are turned away before any OS socket is made, so past this point everything
    // except UDP is a stream.
    if (type != eSocketType_tcp && type != eSocketType_udp && !Socket_IsWebSocketType(type)) return -1;
    const bool stream = type != eSocketType_udp;
    handle = PlatformSocket_Create(stream);
    if (handle == kInvalidSocket) {
        DebugConsole().Output("Error: Can't create socket\n");
        return -1;
    }
    if (stream) {
        if (PlatformSocket_SetNoDelay(handle, true) != 0) {
            // The error is fetched before the console output, which could otherwise disturb the
            // layer's last error.
            const int32_t error = PlatformSocket_LastError();
            DebugConsole().Output("Error (0x%8x): Could not set socket option\n", error);
            return -error;
        }
        // For the debugger link this is the same setting SetHardClose makes, linger on with zero
        // time; for other streams linger is off.
        if (PlatformSocket_SetLinger(handle, debuggerLink, 0) != 0) {
            const int32_t error = PlatformSocket_LastError();
            DebugConsole().Output("Error (0x%08x): Could not set socket option\n", error);
            return -error;
        }
    }
    if (PlatformSocket_SetNonBlocking(handle, true) != 0) {
        DebugConsole().Output("Error: Can't put socket into ASYNC mode\n");
        return -1;
    }
    // Applies the stored values, so time-outs chosen before the handle existed take effect now.
    return SetTimeouts(readTimeout, writeTimeout);
}

int32_t qxSocket::CreatePlainHandle() {
    if (handle != kInvalidSocket) return 0;
    handle = PlatformSocket_Create(type != eSocketType_udp);
    if (handle == kInvalidSocket) {
        DebugConsole().Output("Error: Can't create socket\n");
        return -1;
    }
    return 0;
}

int32_t qxSocket::Bind(uint32_t ip, int32_t bindPort) {
    const PlatformAddress address{ip, static_cast<uint16_t>(bindPort)};
    if (PlatformSocket_Bind(handle, address) == 0) return 0;
    DebugConsole().Output("Error (0x%8x): Can't bind port\n", PlatformSocket_LastError());
    DebugConsole().Output("Setting SO_REUSEADDR and retrying...");
    // The result of setting the option is not looked at; the second bind decides, and its error is
    // the one returned.
    PlatformSocket_SetReuseAddress(handle, true);
    if (PlatformSocket_Bind(handle, address) == 0) return 0;
    const int32_t error = PlatformSocket_LastError();
    DebugConsole().Output("Error (0x%8x): Can't bind port even with SO_REUSEADDR\n", error);
    return -error;
}

int32_t qxSocket::Listen(int32_t backlog) {
    if (PlatformSocket_Listen(handle, backlog) == 0) return 0;
    DebugConsole().Output("Error: Can't listen to socket\n");
    return -PlatformSocket_LastError();
}

PlatformSocketHandle qxSocket::Accept() {
    // peerAddress belongs to this listening record and is overwritten by the next accept, so read
    // it before then. The new handle is not stored here; the caller owns it.
    const PlatformSocketHandle accepted = PlatformSocket_Accept(handle, &peerAddress);
    if (accepted == kInvalidSocket) Socket_LogLastError();
    return accepted;
}

int32_t qxSocket::SetHardClose() {
    if (PlatformSocket_SetLinger(handle, true, 0) == 0) return 0;
    const int32_t error = PlatformSocket_LastError();
    DebugConsole().Output("Error (0x%08x): Could not set socket option\n", error);
    return -error;
}

int32_t qxSocket::SetTimeouts(int32_t readMs, int32_t writeMs) {
    // Stored before the handle is checked, so that CreateHandle can apply them later.
    readTimeout = readMs;
    writeTimeout = writeMs;
    if (handle == kInvalidSocket) return 0;
    if (PlatformSocket_SetReadTimeout(handle, readMs) != 0) return -PlatformSocket_LastError();
    if (PlatformSocket_SetWriteTimeout(handle, writeMs) != 0) return -PlatformSocket_LastError();
    return 0;
}

int32_t qxSocket::BytesAvailable() {
    return PlatformSocket_BytesAvailable(handle);
}

int32_t qxSocket::Read(void* block, int32_t size, int32_t flags) {
    return PlatformSocket_Recv(handle, block, size, flags | extraFlags);
}

int32_t qxSocket::Write(const void* bytes, int32_t size) {
    return PlatformSocket_Send(handle, bytes, size, extraFlags);
}

int32_t qxSocket::ReadFrom(void* block, int32_t size, int32_t flags, char* ipText, int32_t* fromPort) {
    PlatformAddress from;
    const int32_t got = PlatformSocket_RecvFrom(handle, block, size, flags | extraFlags, &from);
    // The sender is written only on success; on failure both outputs keep their old contents.
    // ipText needs room for a dotted address, 16 bytes.
    if (got >= 0) {
        PlatformSocket_FormatIp(from.ip, ipText);
        *fromPort = from.port;
    }
    return got;
}

namespace {

// Turns a byte count into the status that WriteToIp and SendBroadcast return: of a 100-byte
// datagram, 100 sent gives 0, 60 sent gives -3, and a negative count gives -2.
int32_t SendOneDatagram(PlatformSocketHandle handle, const PlatformAddress& to, const void* bytes, int32_t size,
                        int32_t flags) {
    const int32_t sent = PlatformSocket_SendTo(handle, bytes, size, flags, to);
    if (sent < 0) {
        Socket_LogLastError();
        return -2;
    }
    return sent == size ? 0 : -3;
}

} // namespace

int32_t qxSocket::WriteTo(const char* address, int32_t toPort, const void* bytes, int32_t size) {
    uint32_t ip = 0;
    if (!Socket_ResolveAddress(address, &ip)) {
        // A failed look-up is never "all sent", also when it left no error behind.
        const int32_t error = PlatformSocket_LastError();
        // A last error of 5 becomes -5, while 0 becomes -1, so the caller sees a negative result
        // either way.
        return error > 0 ? -error : -1;
    }
    return WriteToIp(ip, toPort, bytes, size);
}

int32_t qxSocket::WriteToIp(uint32_t ip, int32_t toPort, const void* bytes, int32_t size) {
    return SendOneDatagram(handle, PlatformAddress{ip, static_cast<uint16_t>(toPort)}, bytes, size, extraFlags);
}

int32_t qxSocket::SendBroadcast(int32_t toPort, const void* bytes, int32_t size) {
    if (broadcastHandle == kInvalidSocket) {
        broadcastHandle = PlatformSocket_Create(false);
        if (broadcastHandle == kInvalidSocket) return -1;
        if (PlatformSocket_SetBroadcast(broadcastHandle, true) != 0) {
            PlatformSocket_Close(broadcastHandle);
            // Marked invalid again so that the next broadcast starts over with a new handle
            // instead of using one without the broadcast option.
            broadcastHandle = kInvalidSocket;
            return -1;
        }
    }
    return SendOneDatagram(broadcastHandle, PlatformAddress{0xFFFFFFFFu, static_cast<uint16_t>(toPort)}, bytes, size,
                           extraFlags);
}

void qxSocket::Close() {
    PlatformSocket_Close(handle);
    // Once the handle is invalid, CreateHandle and CreatePlainHandle will make a new one. The
    // broadcast handle stays open until the destructor.
    handle = kInvalidSocket;
}

int32_t qxSocket::PollConnect() {
    const int32_t ready = PlatformSocket_WaitWritable(handle, 0);
    if (ready == 0) return 0;
    // Writable alone does not mean connected, since a failed non-blocking connect also makes a
    // socket writable; the pending error tells the two apart.
    if (ready < 0 || PlatformSocket_PendingError(handle) != 0) return -1;
    return 1;
}

int32_t qxSocket::ReadPeerAddress() {
    PlatformAddress peer;
    // When the peer cannot be read, the port and text recorded earlier stay in place and that port
    // is returned.
    if (PlatformSocket_PeerAddress(handle, &peer) != 0) return peerPort;
    PlatformSocket_FormatIp(peer.ip, peerIp);
    peerPort = peer.port;
    return peerPort;
}

void qxSocket::DeleteWebSocketClient() {
    delete webSocketClient;
    webSocketClient = nullptr;
}

void qxSocket::StartWebSocketClient() {
    // The previous client goes first, so the record never holds two. Without an address no new one
    // is made, and webConnecting ends up false.
    DeleteWebSocketClient();
    if (webSocketAddress != nullptr)
        webSocketClient = WebSocket_ClientMaker()->create(socketId, *webSocketAddress, webSocketProtocol);
    webConnecting = webSocketClient != nullptr;
}
