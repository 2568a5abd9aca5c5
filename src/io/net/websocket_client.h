// The client side of WebSocket connections (ws and wss sockets): a non-blocking state machine driven by
// the socket layer's calls on the main thread. It connects over TCP (through TLS for wss, the server's
// certificate and host name verified), sends the upgrade request with a fresh key, checks the server's
// 101 answer and its accept value, then exchanges masked frames; pings are answered, a close ends the
// connection. Every call moves the connection on as far as it can without waiting.
#pragma once

#include "io/net/websocket_client_api.h"

#include <string>

// Checks a server's answer to the upgrade request (its header text up to the blank line): status 101,
// "Upgrade: websocket", a "Connection" holding "Upgrade", the accept value of the key sent, and no
// sub-protocol other than the one asked for (empty: none). Names and the keywords compare without case,
// values are trimmed. Null when acceptable, else the failure.
const char* WebSocket_CheckUpgradeAnswer(const std::string& answer, const std::string& accept,
                                         const std::string& protocol);

// The maker the socket layer uses (WebSocket_SetClientMaker).
const WebSocketClientMaker* WebSocketClient_Maker();
