#include "io/net/websocket_client_api.h"

#include <atomic>

namespace {
std::atomic<const WebSocketClientMaker*> s_maker{nullptr};
} // namespace

void WebSocket_SetClientMaker(const WebSocketClientMaker* maker) {
    s_maker.store(maker);
}

const WebSocketClientMaker* WebSocket_ClientMaker() {
    return s_maker.load();
}
