/*
 * Keeps a replaceable maker of WebSocket clients in one atomic pointer; while that is null,
 * lookups fall back to WebSocketClient_Maker.
 */
#include "io/net/websocket_client_api.h"

#include "io/net/websocket_client.h"

#include <atomic>

namespace {
std::atomic<const WebSocketClientMaker*> s_maker{nullptr};
} // namespace

void WebSocket_SetClientMaker(const WebSocketClientMaker* maker) {
    s_maker.store(maker);
}

const WebSocketClientMaker* WebSocket_ClientMaker() {
    const WebSocketClientMaker* maker = s_maker.load();
    return maker != nullptr ? maker : WebSocketClient_Maker();
}
