// The server side of WebSocket connections: the upgrade, reading the client's frames, and writing
// messages (and, for client sockets, handing them to the WebSocket client).
#include "base/console/console.h"
#include "io/net/net_server.h"
#include "io/net/net_socket.h"
#include "io/net/websocket_client_api.h"
#include "io/net/websocket_frame.h"

#include <cstdio>
#include <cstring>
#include <string>

bool qxSocket::WriteWebSocketFrame(int32_t opcode, const void* payload, int32_t size, bool withHeader) {
    // The frame header (and the packet header) go out with the payload in one gathered write.
    uint8_t head[kWebSocketMaxHeader + kPacketHeaderSize];
    const int64_t length = int64_t{size} + (withHeader ? kPacketHeaderSize : 0);
    int32_t headSize = WebSocket_WriteFrameHeader(head, opcode, length);
    if (withHeader) {
        NetPacket_WriteHeader(head + headSize, size);
        headSize += static_cast<int32_t>(kPacketHeaderSize);
    }
    if (SendWhole(head, headSize, payload, size)) return true;
    DebugConsole().Output("Socket(%d): WebSocket frame could not be sent whole\n", socketId);
    return false;
}

void qxSocket::WriteWebSocketClose(int32_t code) {
    if (closeSent) return;
    closeSent = true;
    uint8_t frame[kWebSocketMaxHeader + 2];
    uint8_t payload[2];
    const int32_t status = WebSocket_CloseStatus(payload, code);
    const int32_t header = WebSocket_WriteFrameHeader(frame, kWsClose, status);
    std::memcpy(frame + header, payload, static_cast<size_t>(status));
    // Behind what is queued, also on a connection that takes no more sends.
    if (FlushSendQueue() && handle != kInvalidSocket) Transmit(frame, header + status, nullptr, 0);
}

int32_t qxSocket::SendWebSocket(const void* payload, int32_t size, bool withHeader, bool text) {
    if (owningServer != nullptr && type == eSocketType_ws)
        return WriteWebSocketFrame(text ? kWsText : kWsBinary, payload, size, withHeader) ? size : -1;
    if (webSocketClient == nullptr) return -1;
    const void* bytes = payload;
    int32_t length = size;
    if (withHeader) {
        // The send block is the scratch of the joined message; the client copies it into its queue.
        length = size + static_cast<int32_t>(kPacketHeaderSize);
        if (sendBlock.size() < static_cast<size_t>(length)) sendBlock.resize(static_cast<size_t>(length));
        NetPacket_WriteHeader(sendBlock.data(), size);
        if (size > 0) std::memcpy(sendBlock.data() + kPacketHeaderSize, payload, static_cast<size_t>(size));
        bytes = sendBlock.data();
    }
    return webSocketClient->Send(bytes, length, text) ? size : -1;
}

bool qxSocket::ReceiveWebSocketFrames(qxServer* server) {
    struct Frames final : ReadTarget {
        WebSocketFrameReader& reader;
        explicit Frames(WebSocketFrameReader& frames) : reader(frames) {}
        uint8_t* Space(size_t* room) override { return reader.Reserve(16384, room); }
        void Took(size_t count) override { reader.Commit(count); }
    } target(frameReader);
    const int32_t read = ReadAvailable(target);
    if (read < 0) return true; // nothing waits: the client is still there
    if (read == 0) return false;
    while (!dropPending) {
        const WebSocketEvent event = frameReader.Next();
        switch (event.kind) {
        case WebSocketEvent::kNeedMore: return true;
        // hazards: no-script: a WebSocket server is never the debugger's link, whose server is TCP.
        case WebSocketEvent::kMessage: DeliverPieces(server, event.payload, event.size, event.text ? 2 : 1); break;
        case WebSocketEvent::kPing:
            WriteWebSocketFrame(kWsPong, event.payload, static_cast<int32_t>(event.size));
            break;
        case WebSocketEvent::kClose:
            if (event.closeCode < 0)
                DebugConsole().Output("Socket(%d): Connection closed, no error.\n", socketId);
            else
                DebugConsole().Output("Socket(%d): Connection closed, error code %d.\n", socketId, event.closeCode);
            // The peer's Close is answered with its own status code; the connection then ends here, as
            // the server's side of the closing handshake asks.
            WriteWebSocketClose(event.closeCode);
            return false;
        case WebSocketEvent::kUnknownOpcode:
            // The reader dropped the frame's bytes, so nothing after them can be read as frames any
            // more: the connection fails with a protocol error (1002), as the protocol asks.
            DebugConsole().Output("Socket(%d): Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n", socketId,
                                  event.opcode, event.firstByte, static_cast<int>(event.bytesLeft));
            WriteWebSocketClose(kWsCloseProtocolError);
            frameReader.Clear();
            return false;
        case WebSocketEvent::kTooLarge:
            DebugConsole().Output("Socket(%d): WebSocket message above %d bytes, dropping the connection.\n", socketId,
                                  static_cast<int>(kWebSocketMaxMessage));
            frameReader.Clear();
            return false;
        }
    }
    return true;
}

void qxServer::ProcessWebSocketUpgrade(qxSocket* client, const uint8_t* bytes, int32_t size) {
    std::string key;
    if (const char* failure = WebSocket_CheckUpgrade(bytes, static_cast<size_t>(size), &key)) {
        DebugConsole().Output("Socket(%d): WS handshake failed (%s).\n", client->socketId, failure);
        if (size < 4 || std::memcmp(bytes, "GET", 3) != 0) {
            std::string dump = "Request data:";
            char text[8];
            for (int32_t i = 0; i < size; ++i) {
                std::snprintf(text, sizeof text, bytes[i] > 31 ? " %c" : " %02x", bytes[i]);
                dump += text;
            }
            DebugConsole().Output("%s\n", dump.c_str());
        }
        client->dropPending = true;
        return;
    }
    const std::string response = WebSocket_UpgradeResponse(key);
    client->SendWhole(response.data(), static_cast<int32_t>(response.size()));
    DebugConsole().Output("Socket(%d): WebSocket handshake completed, switching to WS protocol.\n", client->socketId);
    if (raw) {
        client->connectionState = kSocketConnected;
        PostConnect(client, true);
    } else {
        client->connectionState = kSocketAwaitingAnswer;
        client->WriteWebSocketFrame(kWsBinary, kHandshakeGreeting, kHandshakeGreetingSize);
    }
}
