// What the socket layer needs of a WebSocket client connecting out (ws and wss sockets): the parsed
// URL, the client's operations, and the maker of both. The client itself lives with its own transport
// (websocket_client.h); tests replace the maker with their own.
#pragma once

#include <cstdint>
#include <string>

struct WebSocketURL {
    int32_t secure = 0; // 0 ws, 1 wss
    std::string host;
    uint16_t port = 0;
    std::string path;
};

class WebSocketClient {
  public:
    virtual ~WebSocketClient() = default;
    // 1 connected, 0 still connecting, 2 failed.
    virtual int32_t PollConnected() = 0;
    // Waits for the connection: 1 connected, 2 failed, 0 when the time ran out; negative: no limit.
    virtual int32_t WaitConnected(int32_t milliseconds) = 0;
    // Queues or sends one message; false when it cannot.
    virtual bool Send(const void* bytes, int32_t size, bool text) = 0;
    // The next complete message (valid until the next call); false when there is none.
    virtual bool Receive(const uint8_t** bytes, int32_t* size, bool* text) = 0;
    // True when the connection was lost.
    virtual bool GetState() = 0;
    // Ends the connection as the server expects: a Close frame (1000) behind what is queued. Writes
    // without waiting; true once nothing is left to write (or the connection is gone), else call again.
    virtual bool Close() = 0;
};

struct WebSocketClientMaker {
    // Parses a URL; false when the text is not one.
    bool (*parse)(const char* text, bool secureByDefault, WebSocketURL* url);
    // A client that starts connecting to the address, requesting the protocol (empty: none).
    WebSocketClient* (*create)(int32_t socketId, const WebSocketURL& url, const std::string& protocol);
};

// Replaces the maker (tests); null puts the client of websocket_client.h back.
void WebSocket_SetClientMaker(const WebSocketClientMaker* maker);
const WebSocketClientMaker* WebSocket_ClientMaker();
