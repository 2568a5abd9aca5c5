// What the socket layer needs of a WebSocket client connecting out (ws and wss sockets): the parsed
// URL, the client's operations, and the maker of both. The client itself lives with its own transport
// (websocket_client.h); tests replace the maker with their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// "ws://host[:port][/path]" and "wss://...", or a bare "host[:port][/path]" taking the default scheme.
struct WebSocketURL {
    int32_t secure = 0; // 0 ws, 1 wss
    std::string host;
    uint16_t port = 0;
    std::string path;

    // Parses text into *url (websocket_url.cpp). The scheme is "ws" (secure 0) or "wss" (secure 1), else
    // none for the default; the host runs to the next ':' or '/' and may not be empty; a port is a run of
    // digits up to 65535 (80 without one, 443 when secure); the path is "/" at the end of the text, else
    // the rest from a '/' (query included). A CR, LF, zero byte, blank or tab in the host or path makes
    // it no URL, so nothing can be slipped into the request lines. False when the text is not one; *url
    // is then unspecified.
    [[nodiscard]] static bool Parse(const char* text, bool secureByDefault, WebSocketURL* url);
};

// The most messages one round of WebSocketClient::Receive hands out.
constexpr size_t kWebSocketRoundMessages = 1024;

class WebSocketClient {
  public:
    virtual ~WebSocketClient() = default;
    // 1 connected, 0 still connecting, 2 failed.
    virtual int32_t PollConnected() = 0;
    // Waits for the connection: 1 connected, 2 failed, 0 when the time ran out; negative: no limit.
    virtual int32_t WaitConnected(int32_t milliseconds) = 0;
    // Queues or sends one message; false when it cannot.
    [[nodiscard]] virtual bool Send(const void* bytes, int32_t size, bool text) = 0;
    // The next complete message (valid until the next call); false when there is none. Calls until
    // false make one round: it reads the connection once, at its start, and hands out what had come by
    // then, at most kWebSocketRoundMessages messages (the rest waits for the next rounds, in order), so
    // a server sending faster than the rounds are made, or a flood of small messages, never keeps a
    // round going.
    virtual bool Receive(const uint8_t** bytes, int32_t* size, bool* text) = 0;
    // True when the connection was lost, or is ending behind a Close of ours.
    virtual bool GetState() = 0;
    // Ends the connection as the server expects: a Close frame (1000) behind what is queued. Writes
    // without waiting; true once nothing is left to write (or the connection is gone), else call again.
    virtual bool Close() = 0;
    // The bytes queued and not yet written.
    virtual size_t Unsent() const = 0;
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
