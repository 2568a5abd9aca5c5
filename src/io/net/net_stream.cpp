// The socket side of the packet framing: writing packets and datagrams, reading streams and
// datagrams into pieces, and turning pieces into data events.
#include "base/console/console.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"
#include "io/net/net_packet.h"
#include "io/net/net_rudp.h"
#include "io/net/net_server.h"
#include "io/net/net_socket.h"
#include "io/net/net_table.h"
#include "io/net/websocket_client_api.h"
#include "io/net/websocket_frame.h"
#include "runtime/state/runner_settings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

int32_t qxSocket::SendPacket(const void* payload, int32_t size) {
    // The dump shows the payload without its header, and appears before the send is tried, so also
    // for packets that then fail.
    if (g_RunnerSettings.networkDebug) {
        DebugConsole().Output("WRI : \n");
        Socket_HexDump(static_cast<const uint8_t*>(payload), size);
    }
    uint8_t header[kPacketHeaderSize];
    NetPacket_WriteHeader(header, size);
    // Success counts payload plus header, but the bytes may still be waiting in the send queue.
    return SendWhole(header, static_cast<int32_t>(kPacketHeaderSize), payload, size) ? size + static_cast<int32_t>(kPacketHeaderSize) : -1;
}

int32_t qxSocket::SendDatagram(const char* address, int32_t toPort, const void* payload, int32_t size,
                               bool withHeader) {
    const uint8_t* bytes = static_cast<const uint8_t*>(payload);
    int32_t total = size;
    if (withHeader) {
        total = size + static_cast<int32_t>(kPacketHeaderSize);
        // Header and payload must leave as one datagram, so they are joined here. The block only
        // grows and is reused by later sends.
        if (sendBlock.size() < static_cast<size_t>(total)) sendBlock.resize(static_cast<size_t>(total));
        NetPacket_WriteHeader(sendBlock.data(), size);
        // An empty payload may come with a null pointer, which memcpy must not be given even for
        // zero bytes.
        if (size > 0) std::memcpy(sendBlock.data() + kPacketHeaderSize, payload, static_cast<size_t>(size));
        bytes = sendBlock.data();
    }
    const int32_t result = WriteTo(address, toPort, bytes, total);
    // WriteTo reports 0 for a complete send; callers of this method get the byte count instead,
    // header included.
    return result < 0 ? result : total;
}

int32_t qxSocket::ReadAvailable(ReadTarget& target) {
    int32_t used = 0;
    for (;;) {
        size_t room = 0;
        // Asked for anew in each round, because the target may move its storage when it grows.
        uint8_t* at = target.Space(&room);
        // Capped so that the running total cannot pass INT32_MAX.
        const auto asked = static_cast<int32_t>(std::min<size_t>(room, INT32_MAX - static_cast<size_t>(used)));
        const int32_t got = Read(at, asked, kPlatformRecvDontWait);
        // Only an empty-handed first read counts as nothing waiting. Once bytes have come in, the
        // same error just ends the loop and the count is returned.
        if (got < 0 && used == 0 && PlatformSocket_LastError() == kSocketErrWouldBlock) return -1;
        // If the connection ends after some bytes were read, those are reported first and the next
        // call meets the end.
        if (got <= 0) break;
        target.Took(static_cast<size_t>(got));
        used += got;
        // A recv that fills less than it was offered has emptied the socket, which saves one more
        // call.
        if (got < asked) break;
    }
    return used;
}

int32_t qxSocket::ReadAvailable() {
    // Doubling an empty block would leave it empty, so a record without a receive block reads
    // nothing, and Receive takes the 0 as the end of the connection.
    if (receiveBlock.empty()) return 0;
    struct Block final : ReadTarget {
        std::vector<uint8_t>& block;
        size_t used = 0;
        explicit Block(std::vector<uint8_t>& bytes) : block(bytes) {}
        uint8_t* Space(size_t* room) override {
            // One doubling leaves room in any non-empty block: 4096 grows to 8192, and when those
            // are full to 16384 with 8192 free. Bytes already read are kept, and so is the larger
            // size for later reads.
            if (block.size() - used < 16384) block.resize(block.size() * 2);
            *room = block.size() - used;
            return block.data() + used;
        }
        void Took(size_t count) override { used += count; }
    } target(receiveBlock);
    return ReadAvailable(target);
}

void qxSocket::HandPiece(qxServer* server, const uint8_t* bytes, int32_t size, int32_t messageType) {
    if (server != nullptr)
        server->ProcessPacket(this, bytes, size, messageType);
    else
        PostData(size, bytes, messageType);
}

bool qxSocket::CarriesFraming() const {
    // The debugger link is framed whatever else is set. For a server's client only the server's
    // raw flag counts; handshakeWanted matters just for sockets without an owning server.
    return debuggerLink || (owningServer != nullptr ? !owningServer->raw : handshakeWanted);
}

void qxSocket::DeliverPieces(qxServer* server, const uint8_t* bytes, size_t size, int32_t messageType) {
    packetRemainder.Feed(bytes, size, CarriesFraming(), [&](const uint8_t* piece, int32_t length) {
        HandPiece(server, piece, length, messageType);
        // Returning false stops the splitting as soon as the server has marked this client for
        // dropping, so no further piece reaches it.
        return !dropPending;
    });
    // A debugger client whose waiting packet announces more than a request may hold is closed rather
    // than left to fill memory.
    if (!debuggerLink || dropPending || packetRemainder.Held() < kPacketHeaderSize) return;
    const uint8_t* held = packetRemainder.HeldBytes();
    if (NetPacket_ReadWord(held) == kDebugPacketMagic &&
        NetPacket_Length(held, packetRemainder.Held(), true) > kServerDebugPacketLimit) {
        DebugConsole().Output("Debugger packet of %u bytes refused: client closed\n", NetPacket_ReadWord(held + 8));
        packetRemainder.Clear();
        // Only a mark: the record is still in use by the callers above, and the server frees it
        // once the reading has stopped.
        dropPending = true;
    }
}

bool qxSocket::ReceiveFromClient() {
    bool any = false;
    const uint8_t* message = nullptr;
    int32_t size = 0;
    bool text = false;
    const bool framed = CarriesFraming();
    while (!dropPending && webSocketClient->Receive(&message, &size, &text)) {
        // Set even for a message that is merely kept or refused, since its arrival shows that the
        // connection is alive.
        any = true;
        // A packet that spans messages grows in the remainder in place, so its bytes are copied once.
        const uint8_t* bytes = message;
        size_t count = static_cast<size_t>(size);
        if (packetRemainder.Held() > 0) {
            packetRemainder.Append(message, count);
            bytes = packetRemainder.HeldBytes();
            count = packetRemainder.Held();
        }
        // A negative length means the bytes are not a packet, and the whole message is then posted
        // as one piece.
        const int64_t length = NetPacket_Length(bytes, count, framed);
        // If a packet of 100 bytes arrives as messages of 60 and 40, the first ends here and is
        // kept; the second brings the count to 100 and the packet is posted.
        if (count == 0 || length > static_cast<int64_t>(count)) {
            DebugConsole().Output("Got a WebSocket message, but UnpackKVS() didn't like it, dropping!\n");
            // No message is longer than the client takes, so neither is a packet spread over several.
            if (length > static_cast<int64_t>(kWebSocketMaxMessage)) {
                DebugConsole().Output("WebSocket packet of %lld bytes refused\n", static_cast<long long>(length));
                packetRemainder.Clear();
            } else if (packetRemainder.Held() == 0) {
                // Needed only for the first part, as later parts were already appended above.
                // Despite the console line, these bytes are not lost.
                packetRemainder.Keep(bytes, count);
            }
            continue;
        }
        PostData(length >= 0 ? static_cast<int32_t>(length) : static_cast<int32_t>(count), bytes, text ? 2 : 1);
        // Cleared only after posting, because bytes may point into the remainder.
        packetRemainder.Clear();
    }
    return any;
}

bool qxSocket::Receive(qxServer* server) {
    // The order of these tests picks the reader: an outgoing WebSocket client, then an upgraded
    // server-side connection, then plain stream bytes.
    if (webSocketClient != nullptr && owningServer == nullptr) return ReceiveFromClient();
    const bool webSocket = type == eSocketType_ws && owningServer != nullptr;
    if (webSocket && connectionState != kSocketAwaitingUpgrade) return ReceiveWebSocketFrames(server);
    const int32_t read = ReadAvailable();
    if (read < 0) return owningServer != nullptr; // nothing waits: a server's client is still there
    if (read == 0) return false;
    if (webSocket) {
        // Before the upgrade the peer speaks HTTP, so the bytes go to the server as they came,
        // without packet splitting.
        HandPiece(server, receiveBlock.data(), read, -1);
        return true;
    }
    DeliverPieces(server, receiveBlock.data(), static_cast<size_t>(read), -1);
    return true;
}

void qxSocket::ReceiveDatagrams() {
    // What waited when the read began: a peer sending faster than the frame runs never holds it here.
    const int64_t began = PlatformSocket_ArrivalClock();
    for (;;) {
        // For UDP a size of 0 is a real, empty datagram and only a negative size ends the loop;
        // for other types 0 bytes available also ends it.
        const int32_t next = type == eSocketType_udp ? PlatformSocket_NextDatagramSize(handle, began)
                                                     : (BytesAvailable() > 0 ? BytesAvailable() : -1);
        if (next < 0) return;
        // Grown in steps until the whole datagram fits: from 4096, a datagram of 40000 bytes takes
        // two steps, to 36864 and then 69632.
        while (receiveBlock.size() < static_cast<size_t>(next))
            receiveBlock.resize(receiveBlock.size() + 32768);
        char ip[16] = {};
        int32_t fromPort = 0;
        const int32_t got = ReadFrom(receiveBlock.data(), static_cast<int32_t>(receiveBlock.size()), 0, ip, &fromPort);
        if (got < 0) return;
        // The sender is recorded before posting, because the data event is handed this record.
        std::snprintf(peerIp, sizeof peerIp, "%s", ip);
        port = fromPort;
        peerPort = fromPort;
        if (reliableUDP) {
            int32_t payloadSize = 0;
            const uint8_t* payload = RUDP_ReceivePacket(socketId, receiveBlock.data(), got, ip, fromPort, &payloadSize);
            // Null means this datagram yields no payload to hand on, so no event is posted.
            if (payload != nullptr) PostData(payloadSize, payload, -1);
        } else {
            PostData(got, receiveBlock.data(), -1);
        }
        // On a stream a read of 0 is the peer's end, so reading stops; an empty UDP datagram has
        // been posted and the loop goes on.
        if (type != eSocketType_udp && got == 0) return;
    }
}

void qxSocket::PostData(int32_t size, const uint8_t* bytes, int32_t messageType) {
    if (g_RunnerSettings.networkDebug) {
        DebugConsole().Output("RCV : \n");
        Socket_HexDump(bytes, size);
    }
    const uint8_t* payload = bytes;
    int32_t payloadSize = size;
    // For an engine packet payloadSize becomes the size without the header and the header is
    // skipped; other bytes are posted whole.
    if (NetPacket_IsEnginePacket(bytes, static_cast<size_t>(size), &payloadSize))
        payload += kPacketHeaderSize;
    // The event gets its own copy, so the caller may reuse or clear its bytes as soon as this
    // returns.
    const int32_t bufferId = Buffer_Create(payloadSize, buffer_fixed, 1);
    // Without a buffer the piece is dropped and no event is posted.
    if (bufferId < 0) return;
    IBuffer* buffer = Buffer_GetFromIndex(bufferId);
    if (payloadSize > 0) std::memcpy(buffer->data, payload, static_cast<size_t>(payloadSize));
    // The received bytes are the buffer's contents: all of them count as used, the position stays at 0.
    buffer->usedSize = payloadSize;
    Network_PostDataEvent(this, socketId, bufferId, payloadSize, messageType);
}
