// Whole sends on stream connections and the end of a connection: the send queue of each socket, and
// the Close frame of WebSocket connections.
#include "base/console/console.h"
#include "io/net/net_socket.h"
#include "io/net/websocket_client_api.h"

#include <cstring>

namespace {

// One send that takes what fits without waiting: the count, 0 when the socket takes nothing now, -1
// when the connection failed (error recorded).
int32_t SendNow(PlatformSocketHandle handle, const void* head, int32_t headSize, const void* body, int32_t bodySize,
                int32_t flags) {
    const int32_t taken = body == nullptr || bodySize == 0
                              ? PlatformSocket_Send(handle, head, headSize, flags | kPlatformSendDontWait)
                              : PlatformSocket_SendPair(handle, head, headSize, body, bodySize, flags | kPlatformSendDontWait);
    if (taken >= 0) return taken;
    const int32_t error = PlatformSocket_LastError();
    return error == kSocketErrWouldBlock || error == kSocketErrInterrupted ? 0 : -1;
}

} // namespace

void qxSocket::BreakConnection(const char* why) {
    DebugConsole().Output("Socket(%d): %s, %zu bytes unsent: connection closed\n", socketId, why, sendQueue.Size());
    sendQueue.Clear();
    sendBroken = true;
}

bool qxSocket::FlushSendQueue() {
    if (sendBroken) return false;
    if (sendQueue.Empty()) return true;
    const bool alive = sendQueue.Flush([&](const uint8_t* bytes, int32_t size) {
        return SendNow(handle, bytes, size, nullptr, 0, extraFlags);
    });
    if (!alive) {
        Socket_LogLastError();
        BreakConnection("the connection failed");
    }
    return alive;
}

bool qxSocket::SendWhole(const void* head, int32_t headSize, const void* body, int32_t bodySize) {
    if (sendStopped || !FlushSendQueue() || handle == kInvalidSocket) return false;
    const size_t total = static_cast<size_t>(headSize) + static_cast<size_t>(bodySize);
    if (sendQueue.Refuses(total)) {
        DebugConsole().Output("Socket(%d): the peer is not reading, %zu bytes wait to be sent: the connection "
                              "closes once they are out\n",
                              socketId, sendQueue.Size());
        sendStopped = true;
        return false;
    }
    return Transmit(head, headSize, body, bodySize);
}

bool qxSocket::Transmit(const void* head, int32_t headSize, const void* body, int32_t bodySize) {
    const size_t total = static_cast<size_t>(headSize) + static_cast<size_t>(bodySize);
    size_t sent = 0;
    if (sendQueue.Empty()) {
        const int32_t taken = SendNow(handle, head, headSize, body, bodySize, extraFlags);
        if (taken < 0) {
            // Nothing of these bytes went and nothing waits: the stream is whole, and the reading side
            // reports the lost connection.
            Socket_LogLastError();
            return false;
        }
        sent = static_cast<size_t>(taken);
        if (sent == total) return true;
    }
    const auto headLength = static_cast<size_t>(headSize);
    const size_t headRest = sent < headLength ? headLength - sent : 0;
    const size_t bodySent = sent > headLength ? sent - headLength : 0;
    const size_t bodyRest = bodySize > 0 ? static_cast<size_t>(bodySize) - bodySent : 0;
    // The rest of the head and of the body are queued with one request, so that a refusal queues
    // neither. When part of them went out already, the stream cannot stay whole without the rest: the
    // connection ends as one whose send failed.
    uint8_t* room = nullptr;
    try {
        room = sendQueue.AppendRoom(headRest + bodyRest);
    } catch (...) {
        if (sent > 0) BreakConnection("no memory for the rest of what was sent");
        throw;
    }
    if (headRest > 0) std::memcpy(room, static_cast<const uint8_t*>(head) + sent, headRest);
    if (bodyRest > 0) std::memcpy(room + headRest, static_cast<const uint8_t*>(body) + bodySent, bodyRest);
    return true;
}

void qxSocket::ProcessSend() {
    if (!FlushSendQueue()) {
        Close();
        return;
    }
    if (!sendStopped || sendShut || !sendQueue.Empty() || handle == kInvalidSocket) return;
    PlatformSocket_ShutdownSend(handle);
    sendShut = true;
}

void qxSocket::BeginClose() {
    const bool upgraded = connectionState == kSocketAwaitingAnswer || connectionState == kSocketConnected;
    if (!sendBroken && owningServer != nullptr && type == eSocketType_ws && upgraded) WriteWebSocketClose(1000);
}

size_t qxSocket::Unsent() const {
    return webSocketClient != nullptr ? webSocketClient->Unsent() : sendQueue.Size();
}

bool qxSocket::DrainForClose() {
    if (webSocketClient != nullptr) return webSocketClient->Close();
    if (handle == kInvalidSocket || !FlushSendQueue()) return true;
    if (!Socket_IsStreamType(type)) return sendQueue.Empty();
    // Bytes the peer sent and nobody read would make the close a reset, and a reset drops what the
    // system still holds to send: the input is read and dropped until the peer's end.
    const bool peerEnded = DropInput();
    if (!sendQueue.Empty()) return false;
    if (!sendShut) {
        PlatformSocket_ShutdownSend(handle);
        sendShut = true;
        return DropInput();
    }
    return peerEnded;
}

bool qxSocket::DropInput() {
    uint8_t block[16384];
    // A bounded amount a call, so that a peer that never stops sending cannot hold the frame.
    for (int piece = 0; piece < 64; ++piece) {
        const int32_t got = PlatformSocket_Recv(handle, block, sizeof block, kPlatformRecvDontWait);
        if (got > 0) continue;
        if (got == 0) return true;
        const int32_t error = PlatformSocket_LastError();
        return error != kSocketErrWouldBlock && error != kSocketErrInterrupted;
    }
    return false;
}
