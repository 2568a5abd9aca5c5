// The client side of WebSocket connections (ws and wss sockets): a non-blocking state machine driven by
// the socket layer's calls on the main thread. It connects over TCP (through TLS for wss, the server's
// certificate and host name verified), sends the upgrade request with a fresh key, checks the server's
// 101 answer and its accept value, then exchanges masked frames; pings are answered, a close ends the
// connection. The host name is looked up on a thread of its own and its addresses, of both families,
// are tried in turn. Every call moves the connection on as far as it can without waiting.
#pragma once

#include "io/net/websocket_client_api.h"


// The maker the socket layer uses (WebSocket_SetClientMaker).
const WebSocketClientMaker* WebSocketClient_Maker();
