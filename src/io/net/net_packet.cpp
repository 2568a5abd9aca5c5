#include "io/net/net_packet.h"

#include "base/console.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"
#include "io/net/net_rudp.h"
#include "io/net/net_server.h"
#include "io/net/net_socket.h"
#include "io/net/net_table.h"
#include "io/net/websocket_client_api.h"
#include "runtime/runner_settings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

const uint8_t kHandshakeGreeting[kHandshakeGreetingSize] = "KVS-NET handshake";
const char kServerGoodbye[kServerGoodbyeSize + 1] = "Sorry\n";

void NetPacket_WriteHeader(uint8_t* header, int32_t size) {
    NetPacket_WriteWord(header, kPacketMagic);
    NetPacket_WriteWord(header + 4, kPacketHeaderSize);
    NetPacket_WriteWord(header + 8, static_cast<uint32_t>(size));
}

namespace {

// Whether the bytes (fewer than 12) are the start of a header: its magic and header word so far.
bool StartsHeader(const uint8_t* bytes, size_t size) {
    for (const uint32_t magic : {kPacketMagic, kDebugPacketMagic}) {
        uint8_t start[8];
        NetPacket_WriteWord(start, magic);
        NetPacket_WriteWord(start + 4, magic == kPacketMagic ? kPacketHeaderSize : kDebugPacketHeaderWord);
        if (std::memcmp(bytes, start, std::min<size_t>(size, 8)) == 0) return true;
    }
    return false;
}

} // namespace

int64_t NetPacket_Length(const uint8_t* bytes, size_t size) {
    if (size == 0) return -1;
    if (size < kPacketHeaderSize) return StartsHeader(bytes, size) ? static_cast<int64_t>(kPacketHeaderSize) : -1;
    const uint32_t magic = NetPacket_ReadWord(bytes), second = NetPacket_ReadWord(bytes + 4);
    const auto third = static_cast<int32_t>(NetPacket_ReadWord(bytes + 8));
    int64_t length = -1;
    if (magic == kPacketMagic && second == kPacketHeaderSize && third >= 0)
        length = static_cast<int64_t>(kPacketHeaderSize) + third;
    else if (magic == kDebugPacketMagic && second == kDebugPacketHeaderWord && third >= 12)
        length = third;
    return length > INT32_MAX ? -1 : length;
}

bool NetPacket_IsEnginePacket(const uint8_t* bytes, size_t size, int32_t* payloadSize) {
    if (size < kPacketHeaderSize || NetPacket_ReadWord(bytes) != kPacketMagic ||
        NetPacket_ReadWord(bytes + 4) != kPacketHeaderSize)
        return false;
    const auto announced = static_cast<int32_t>(NetPacket_ReadWord(bytes + 8));
    if (announced < 0) return false;
    *payloadSize = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(announced), size - kPacketHeaderSize));
    return true;
}

bool NetPacket_IsHandshakeAnswer(const uint8_t* bytes, size_t size) {
    return size >= 12 && NetPacket_ReadWord(bytes) == kHandshakeAnswerWord1 &&
           NetPacket_ReadWord(bytes + 4) == kHandshakeAnswerWord2 && NetPacket_ReadWord(bytes + 8) == kHandshakeAnswerSize;
}

void NetPacket_MakeHandshakeAnswer(uint8_t* answer) {
    NetPacket_WriteWord(answer, kHandshakeAnswerWord1);
    NetPacket_WriteWord(answer + 4, kHandshakeAnswerWord2);
    NetPacket_WriteWord(answer + 8, kHandshakeAnswerSize);
    NetPacket_WriteWord(answer + 12, 0);
}

void NetPacket_MakeHandshakeReply(uint8_t* reply) {
    NetPacket_WriteWord(reply, kHandshakeReplyWord1);
    NetPacket_WriteWord(reply + 4, kHandshakeReplyWord2);
    NetPacket_WriteWord(reply + 8, kHandshakeReplySize);
}

int32_t qxSocket::SendPacket(const void* payload, int32_t size) {
    if (g_RunnerSettings.networkDebug) {
        DebugConsole().Output("WRI : \n");
        Socket_HexDump(static_cast<const uint8_t*>(payload), size);
    }
    const size_t total = static_cast<size_t>(size) + kPacketHeaderSize;
    if (sendBlock.size() < total) sendBlock.resize(total);
    NetPacket_WriteHeader(sendBlock.data(), size);
    if (size > 0) std::memcpy(sendBlock.data() + kPacketHeaderSize, payload, static_cast<size_t>(size));
    return Write(sendBlock.data(), static_cast<int32_t>(total));
}

int32_t qxSocket::SendDatagram(const char* address, int32_t toPort, const void* payload, int32_t size,
                               bool withHeader) {
    const uint8_t* bytes = static_cast<const uint8_t*>(payload);
    int32_t total = size;
    if (withHeader) {
        total = size + static_cast<int32_t>(kPacketHeaderSize);
        if (sendBlock.size() < static_cast<size_t>(total)) sendBlock.resize(static_cast<size_t>(total));
        NetPacket_WriteHeader(sendBlock.data(), size);
        if (size > 0) std::memcpy(sendBlock.data() + kPacketHeaderSize, payload, static_cast<size_t>(size));
        bytes = sendBlock.data();
    }
    const int32_t result = WriteTo(address, toPort, bytes, total);
    return result < 0 ? result : total;
}

int32_t qxSocket::ReadAvailable() {
    int32_t available = BytesAvailable();
    if (available <= 0 || receiveBlock.empty()) return 0;
    const int32_t first = available;
    int32_t used = 0;
    while (available > 0) {
        if (static_cast<size_t>(used) + static_cast<size_t>(available) > receiveBlock.size())
            receiveBlock.resize(static_cast<size_t>(used) + static_cast<size_t>(available) + 16384);
        const int32_t room = static_cast<int32_t>(receiveBlock.size()) - used;
        const int32_t got = Read(receiveBlock.data() + used, std::min(first, room), 0);
        if (got <= 0) break;
        used += got;
        if (got == first) break;
        available = BytesAvailable();
    }
    return used;
}

void qxSocket::HandPiece(qxServer* server, const uint8_t* bytes, int32_t size, int32_t messageType) {
    if (server != nullptr)
        server->ProcessPacket(this, bytes, size, messageType);
    else
        PostData(size, bytes, messageType);
}

void qxSocket::DeliverPieces(qxServer* server, const uint8_t* bytes, size_t size, int32_t messageType) {
    packetRemainder.Feed(bytes, size, [&](const uint8_t* piece, int32_t length) {
        HandPiece(server, piece, length, messageType);
        return !dropPending;
    });
}

bool qxSocket::ReceiveFromClient() {
    bool any = false;
    const uint8_t* message = nullptr;
    int32_t size = 0;
    bool text = false;
    while (!dropPending && webSocketClient->Receive(&message, &size, &text)) {
        any = true;
        std::vector<uint8_t> joined = packetRemainder.TakeHeld();
        if (!joined.empty()) {
            joined.insert(joined.end(), message, message + size);
            message = joined.data();
            size = static_cast<int32_t>(joined.size());
        }
        const int64_t length = NetPacket_Length(message, static_cast<size_t>(size));
        if (size == 0 || length > size) {
            DebugConsole().Output("Got a WebSocket message, but UnpackKVS() didn't like it, dropping!\n");
            if (size > 0) packetRemainder.Keep(message, static_cast<size_t>(size));
            continue;
        }
        PostData(length >= 0 ? static_cast<int32_t>(length) : size, message, text ? 2 : 1);
    }
    return any;
}

bool qxSocket::Receive(qxServer* server) {
    if (webSocketClient != nullptr && owningServer == nullptr) return ReceiveFromClient();
    const int32_t read = ReadAvailable();
    if (read <= 0) return false;
    if (type == eSocketType_ws && owningServer != nullptr) {
        if (connectionState == kSocketAwaitingUpgrade) {
            HandPiece(server, receiveBlock.data(), read, -1);
            return true;
        }
        return ReceiveWebSocketFrames(server, receiveBlock.data(), static_cast<size_t>(read));
    }
    DeliverPieces(server, receiveBlock.data(), static_cast<size_t>(read), -1);
    return true;
}

void qxSocket::ReceiveDatagrams() {
    for (;;) {
        const int32_t next =
            type == eSocketType_udp ? PlatformSocket_NextDatagramSize(handle) : (BytesAvailable() > 0 ? BytesAvailable() : -1);
        if (next < 0) return;
        while (receiveBlock.size() < static_cast<size_t>(next))
            receiveBlock.resize(receiveBlock.size() + 32768);
        char ip[16] = {};
        int32_t fromPort = 0;
        const int32_t got = ReadFrom(receiveBlock.data(), static_cast<int32_t>(receiveBlock.size()), 0, ip, &fromPort);
        if (got < 0) return;
        std::snprintf(peerIp, sizeof peerIp, "%s", ip);
        port = fromPort;
        peerPort = fromPort;
        if (reliableUDP) {
            int32_t payloadSize = 0;
            const uint8_t* payload = RUDP_ReceivePacket(socketId, receiveBlock.data(), got, ip, fromPort, &payloadSize);
            if (payload != nullptr) PostData(payloadSize, payload, -1);
        } else {
            PostData(got, receiveBlock.data(), -1);
        }
        if (type != eSocketType_udp && got == 0) return;
    }
}

void qxSocket::PostData(int32_t size, const uint8_t* bytes, int32_t messageType) {
    if (g_RunnerSettings.networkDebug) {
        DebugConsole().Output("RCV : \n");
        Socket_HexDump(bytes, size);
    }
    if (eventBlock.size() < static_cast<size_t>(size)) eventBlock.resize(static_cast<size_t>(size));
    if (size > 0) std::memcpy(eventBlock.data(), bytes, static_cast<size_t>(size));
    const uint8_t* payload = eventBlock.data();
    int32_t payloadSize = size;
    if (NetPacket_IsEnginePacket(eventBlock.data(), static_cast<size_t>(size), &payloadSize))
        payload += kPacketHeaderSize;
    const int32_t bufferId = Buffer_Create(std::max(payloadSize, 1), buffer_fixed, 1);
    if (bufferId < 0) return;
    IBuffer* buffer = Buffer_GetFromIndex(bufferId);
    if (payloadSize > 0) std::memcpy(buffer->data, payload, static_cast<size_t>(payloadSize));
    Network_PostDataEvent(this, socketId, bufferId, payloadSize, messageType);
}
