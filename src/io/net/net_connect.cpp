// The client side of connecting: TCP connects (blocking or not), WebSocket clients, and the
// per-frame progress of a connection that is under way.
#include "base/console/console.h"
#include "io/net/net_socket.h"
#include "io/net/net_table.h"
#include "io/net/websocket_client_api.h"

#include <cstring>

namespace {

// Multiplies in 64 bits, because Network_Now is compared in microseconds: a limit of 3,000,000 ms
// becomes 3,000,000,000, which a signed 32-bit value cannot hold.
int64_t TimeoutMicroseconds() {
    return static_cast<int64_t>(Network_ConnectSettings().timeoutMs) * 1000;
}

} // namespace

// Always starts the connect non-blocking, so that the wait can be limited by the configured
// timeout. In async mode 0 means only that the connect is under way and ProcessConnect must finish
// it; otherwise 0 means connected. Failures are negative.
int32_t qxSocket::Connect(const char* host, int32_t toPort) {
    uint32_t ip = 0;
    if (!Socket_ResolveAddress(host, &ip)) return -1;
    port = toPort;
    PlatformSocket_FormatIp(ip, peerIp);
    // A handle that is already there is used again as it is; the options below are set only on a
    // new one.
    if (handle == kInvalidSocket) {
        handle = PlatformSocket_Create(true);
        if (handle == kInvalidSocket) {
            DebugConsole().Output("Error: Can't create socket\n");
            return -1;
        }
        PlatformSocket_SetNoDelay(handle, true);
        // Lingering for 0 seconds makes a close drop unsent data and reset the connection. A
        // failure here is logged and the connect goes on.
        if (PlatformSocket_SetLinger(handle, true, 0) != 0)
            DebugConsole().Output("Error (0x%08x): Could not set socket option\n", PlatformSocket_LastError());
        SetTimeouts(readTimeout, writeTimeout);
    }
    if (PlatformSocket_SetNonBlocking(handle, true) != 0)
        DebugConsole().Output("ioctlsocket failed with error: %ld\n", static_cast<long>(PlatformSocket_LastError()));
    // A non-blocking connect normally answers "would block" while it is under way, so only other
    // errors end the attempt.
    if (PlatformSocket_Connect(handle, PlatformAddress{ip, static_cast<uint16_t>(toPort)}) != 0 &&
        PlatformSocket_LastError() != kSocketErrWouldBlock) {
        // The error is kept before logging and Close, which could replace the platform's last
        // error. Error 111, for example, is returned as -111.
        const int32_t error = PlatformSocket_LastError();
        DebugConsole().Output("Error (0x%8x): Could not set socket option\n", error);
        Close();
        return -error;
    }
    connectStartTime = Network_Now();
    if (Network_ConnectSettings().async) {
        connecting = true;
        return 0;
    }
    const int32_t ready = PlatformSocket_WaitWritable(handle, Network_ConnectSettings().timeoutMs);
    // A socket also becomes writable when its connect fails, so the pending error has to be read
    // to tell the two apart. Success puts the handle back into blocking mode.
    if (ready > 0 && PlatformSocket_PendingError(handle) == 0) {
        PlatformSocket_SetNonBlocking(handle, false);
        return 0;
    }
    DebugConsole().Output(ready > 0 ? "Socket error connecting\n" : "Socket timeout connecting\n");
    Close();
    return -1;
}

// Runs the whole connect: the transport first, then the handshake when wanted. In async mode it
// returns 0 once the transport has started, and ProcessConnect posts the result later; in
// synchronous mode it returns only after success (0) or failure (negative).
int32_t qxSocket::ConnectWrap(const char* hostOrUrl, int32_t toPort, bool wanted) {
    const bool webSocket = Socket_IsWebSocketType(type);
    if (webSocket) {
        const WebSocketClientMaker* maker = WebSocket_ClientMaker();
        auto url = std::make_unique<WebSocketURL>();
        if (!maker->parse(hostOrUrl, type == eSocketType_wss, url.get())) {
            DebugConsole().Output("Unable to parse WebSocket URL '%s'\n", hostOrUrl);
            return -1;
        }
        // Only a wss socket is upgraded. Port 80 then becomes 443, while another port in the URL,
        // such as 8080, stays.
        if (type == eSocketType_wss && url->secure == 0) {
            DebugConsole().Output("Socket type is eSocketType_wss, but URL (%s) is insecure - upgrading to wss://\n",
                                  hostOrUrl);
            url->secure = 1;
            if (url->port == 80) url->port = 443;
        }
        // Applied after the upgrade, so a port given by the caller wins over both the URL's port
        // and the 443 above.
        if (toPort != 0) url->port = static_cast<uint16_t>(toPort);
        webSocketAddress = std::move(url);
    }
    // Stored before the transport starts, because ProcessConnect and ProcessKVSHandshake read it
    // in later calls. The start time set next is the base of the connect timeout.
    handshakeWanted = wanted;
    connectStartTime = Network_Now();
    if (webSocket) {
        StartWebSocketClient();
        // StartWebSocketClient gives no result; a missing client is the sign that it failed.
        if (webSocketClient == nullptr) return -1;
    } else {
        const int32_t result = Connect(hostOrUrl, toPort);
        if (result != 0) {
            DebugConsole().Output("Socket ConnectWrap failed error:%d\n", result);
            return result > 0 ? -1 : result;
        }
    }
    if (Network_ConnectSettings().async) {
        DebugConsole().Output("ConnectWrap with g_network_async_connect setting handshake state to %d %d\n",
                              wanted ? 1 : 0, socketId);
        return 0;
    }
    if (webSocket) {
        DebugConsole().Output("Socket(%d): Waiting for synchronous connection to %s to complete...\n", socketId,
                              hostOrUrl);
        int32_t state = 0;
        // Waits in short slices so that this process's servers are still polled while the caller
        // is blocked. The loop ends on any state other than 0 or when the time is up.
        while (state == 0 && Network_Now() - connectStartTime <= TimeoutMicroseconds()) {
            state = webSocketClient->WaitConnected(50);
            Network_PollServers();
        }
        // State 0 here means the time ran out; it fails like any other state but 1. Clearing
        // webConnecting keeps ProcessConnect from handling this attempt again.
        if (state != 1) {
            DeleteWebSocketClient();
            webConnecting = false;
            return -1;
        }
        webConnecting = false;
    }
    if (wanted) {
        // The handshake is driven here to its end, without setting handshakeRunning, so
        // ProcessConnect does not drive it too. The loop cannot run forever, since each waiting
        // step has its own time limit.
        handshakeStep = 0;
        int32_t step = kHandshakeRunning;
        while ((step = ProcessKVSHandshake()) == kHandshakeRunning) {
            Network_PollServers();
            uint8_t readable = 0;
            // Waits briefly for incoming bytes instead of spinning. A WebSocket client may leave
            // the handle invalid, and then there is nothing to poll.
            if (handle != kInvalidSocket) PlatformSocket_PollReadable(&handle, 1, &readable, 1);
        }
        if (step == kHandshakeFailed) {
            DeleteWebSocketClient();
            Close();
            return -1;
        }
    }
    DebugConsole().Output("Socket(%d): Synchronous connection completed\n", handle);
    return 0;
}

// Advances an async connection through up to three stages: TCP connect, WebSocket connect,
// handshake. They are tested in that order, so one call can finish a stage and begin the next.
// Each flag is cleared before the result is posted, so an attempt is reported once.
void qxSocket::ProcessConnect() {
    const bool withinTime = Network_Now() - connectStartTime <= TimeoutMicroseconds();
    if (connecting) {
        const int32_t state = PollConnect();
        // The timeout counts only while the connect is still pending: one found complete in this
        // call succeeds even if the limit has just passed.
        if (state == 0) {
            if (!withinTime) {
                DebugConsole().Output("Socket(%d): Socket connection timed out (start=%lld, now=%lld)\n", socketId,
                                      static_cast<long long>(connectStartTime), static_cast<long long>(Network_Now()));
                connecting = false;
                Close();
                Network_PostConnectResult(this, false);
            }
        } else if (state < 0) {
            connecting = false;
            Close();
            Network_PostConnectResult(this, false);
        } else {
            connecting = false;
            // Connect left the handle non-blocking in async mode; it goes back to blocking before
            // the next stage uses it.
            PlatformSocket_SetNonBlocking(handle, false);
            if (Socket_IsWebSocketType(type)) {
                StartWebSocketClient();
            } else if (handshakeWanted) {
                handshakeStep = 0;
                handshakeRunning = true;
            } else {
                Network_PostConnectResult(this, true);
            }
        }
    }
    if (webConnecting) {
        // A missing client counts as state 2, the failure handled below, so the attempt still gets
        // its result.
        const int32_t state = webSocketClient != nullptr ? webSocketClient->PollConnected() : 2;
        if (state == 0 && !withinTime) {
            DebugConsole().Output("Socket(%d): WebSocket connection timed out (start=%lld, now=%lld)\n", socketId,
                                  static_cast<long long>(connectStartTime), static_cast<long long>(Network_Now()));
            webConnecting = false;
            DeleteWebSocketClient();
            Network_PostConnectResult(this, false);
        } else if (state == 1) {
            webConnecting = false;
            // No result is posted yet when a handshake is wanted: the connection counts as made
            // only once the block below reports it.
            if (handshakeWanted) {
                handshakeStep = 0;
                handshakeRunning = true;
            } else {
                Network_PostConnectResult(this, true);
            }
        } else if (state == 2) {
            webConnecting = false;
            DeleteWebSocketClient();
            Network_PostConnectResult(this, false);
        }
    }
    // kHandshakeRunning matches neither branch, so the flag stays set and the next call goes on
    // from the same step.
    if (handshakeRunning) {
        const int32_t step = ProcessKVSHandshake();
        if (step == kHandshakeFailed) {
            DeleteWebSocketClient();
            Close();
            handshakeRunning = false;
            Network_PostConnectResult(this, false);
        } else if (step == kHandshakeDone) {
            handshakeRunning = false;
            Network_PostConnectResult(this, true);
        }
    }
}
