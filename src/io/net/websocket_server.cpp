// The server side of WebSocket connections: the upgrade, reading the client's frames, and writing
// messages (and, for client sockets, handing them to the WebSocket client).
#include "base/console.h"
#include "io/net/net_server.h"
#include "io/net/net_socket.h"
#include "io/net/websocket_client_api.h"
#include "io/net/websocket_frame.h"

#include <cstdio>
#include <cstring>
#include <string>

bool qxSocket::WriteWebSocketFrame(int32_t opcode, const void* payload, int32_t size) {
    int64_t capacity = static_cast<int64_t>(sendBlock.size());
    if (!WebSocket_WriteFrameOpcode(sendBlock.data(), &capacity, opcode, payload, size, false)) {
        sendBlock.resize(static_cast<size_t>(capacity));
        WebSocket_WriteFrameOpcode(sendBlock.data(), &capacity, opcode, payload, size, false);
    }
    if (Write(sendBlock.data(), static_cast<int32_t>(capacity)) == capacity) return true;
    DebugConsole().Output("Socket(%d): WebSocket frame could not be sent whole\n", socketId);
    Socket_LogLastError();
    return false;
}

int32_t qxSocket::SendWebSocket(const void* payload, int32_t size, bool withHeader, bool text) {
    const bool serverSide = owningServer != nullptr && type == eSocketType_ws;
    if (!serverSide && webSocketClient == nullptr) return -1;
    std::vector<uint8_t> framed;
    const void* bytes = payload;
    int32_t length = size;
    if (withHeader) {
        framed.resize(static_cast<size_t>(size) + kPacketHeaderSize);
        NetPacket_WriteHeader(framed.data(), size);
        if (size > 0) std::memcpy(framed.data() + kPacketHeaderSize, payload, static_cast<size_t>(size));
        bytes = framed.data();
        length = static_cast<int32_t>(framed.size());
    }
    const bool sent = serverSide ? WriteWebSocketFrame(text ? kWsText : kWsBinary, bytes, length)
                                 : webSocketClient->Send(bytes, length, text);
    return sent ? size : -1;
}

bool qxSocket::ReceiveWebSocketFrames(qxServer* server, const uint8_t* bytes, size_t size) {
    frameReader.Feed(bytes, size);
    while (!dropPending) {
        const WebSocketEvent event = frameReader.Next();
        switch (event.kind) {
        case WebSocketEvent::kNeedMore: return true;
        case WebSocketEvent::kMessage: DeliverPieces(server, event.payload, event.size, event.text ? 2 : 1); break;
        case WebSocketEvent::kPing:
            WriteWebSocketFrame(kWsPong, event.payload, static_cast<int32_t>(event.size));
            break;
        case WebSocketEvent::kClose:
            if (event.closeCode < 0)
                DebugConsole().Output("Socket(%d): Connection closed, no error.\n", socketId);
            else
                DebugConsole().Output("Socket(%d): Connection closed, error code %d.\n", socketId, event.closeCode);
            return true;
        case WebSocketEvent::kUnknownOpcode:
            DebugConsole().Output("Socket(%d): Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n", socketId,
                                  event.opcode, event.firstByte, static_cast<int>(event.bytesLeft));
            return true;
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
    client->Write(response.data(), static_cast<int32_t>(response.size()));
    DebugConsole().Output("Socket(%d): WebSocket handshake completed, switching to WS protocol.\n", client->socketId);
    if (raw) {
        client->connectionState = kSocketConnected;
        PostConnect(client, true);
    } else {
        client->connectionState = kSocketAwaitingAnswer;
        client->WriteWebSocketFrame(kWsBinary, kHandshakeGreeting, kHandshakeGreetingSize);
    }
}
