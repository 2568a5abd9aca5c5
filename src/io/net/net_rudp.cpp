#include "io/net/net_rudp.h"

#include "base/console/console.h"
#include "base/numbers/crc32.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"
#include "io/net/net_packet.h"
#include "io/net/net_socket.h"
#include "io/net/net_table.h"

#include <cstring>
#include <iterator>
#include <list>
#include <string>
#include <vector>

namespace {

struct RUDP_Peer {
    std::string address;
    uint32_t ip = 0; // the address resolved once, when the peer is first seen (0: it did not resolve)
    int32_t port = 0;
    int32_t socketId = -1;
    uint32_t received[kRudpRingSize] = {};
    uint8_t ringStart = 0;
    uint8_t ringEnd = 0;
    int64_t lastAck = 0;

    int32_t Pending() const {
        return ringEnd >= ringStart ? ringEnd - ringStart : ringEnd + kRudpRingSize - ringStart;
    }
    bool Is(int32_t socket, const char* from, int32_t fromPort) const {
        return socketId == socket && port == fromPort && address == from;
    }
    // Sends the pending ids in one acknowledgement, itself queued for resending like a reliable packet.
    void SendAcks();
};

struct RUDP_Pending {
    uint32_t packetId = 0;
    // The datagram's buffer lies in the script-visible buffer table: a script may find its id, put the
    // buffer to use, or delete it and get a new buffer under the id. The serial tells the buffer made
    // here from another one.
    int32_t bufferId = -1;
    uint64_t bufferSerial = 0;
    // The address resolved once, when the packet was first sent (0: it did not resolve): resends go to
    // it and acknowledgements come from it, without another look-up under the socket lock.
    uint32_t ip = 0;
    int32_t port = 0;
    int32_t socketId = -1;
    int64_t timeSent = 0;

    // Whether the id still names the buffer made for the datagram.
    bool BufferIsOurs() const { return bufferSerial != 0 && Buffer_SerialAt(bufferId) == bufferSerial; }
    // Destroys the datagram's buffer when it is still ours, once nothing uses it any more.
    void DestroyBuffer() const { Buffer_DestroyWhenUnused(bufferId, bufferSerial); }
    // Takes the entry off the resend list and destroys its buffer.
    static void Free(std::list<RUDP_Pending>::iterator entry);
};

constexpr uint8_t kKindData = 0;
constexpr uint8_t kKindReliable = 1;
constexpr uint8_t kKindAck = 2;

CIdCounter s_packetIds(1);
int32_t s_highestTaken = 0; // the largest packet id handed out since the reset
std::list<RUDP_Peer> s_peers;
std::list<RUDP_Pending> s_pending;

// Packet ids run from 1 (a peer's ring of received ids starts out all 0) and, past INT32_MAX, from 1
// again, passing over the ids of packets still waiting for their acknowledgement. An id above every id
// handed out is held by no packet: the list is walked only once the ids have started again, so a send
// stays cheap however many packets wait.
uint32_t NextPacketId() {
    const int32_t id = s_packetIds.Take([](int32_t candidate) {
        if (candidate > s_highestTaken) return false;
        for (const RUDP_Pending& pending : s_pending)
            if (pending.packetId == static_cast<uint32_t>(candidate)) return true;
        return false;
    });
    if (id > s_highestTaken) s_highestTaken = id;
    return static_cast<uint32_t>(id);
}

// A fast buffer holding {CRC, kind, id} and the body, its CRC filled in; its id, or -1.
int32_t MakeDatagram(uint8_t kind, uint32_t packetId, const void* body, int32_t size) {
    std::vector<uint8_t> bytes(static_cast<size_t>(size) + kRudpHeaderSize);
    NetPacket_WriteWord(bytes.data() + 4, kind);
    NetPacket_WriteWord(bytes.data() + 8, packetId);
    if (size > 0) std::memcpy(bytes.data() + kRudpHeaderSize, body, static_cast<size_t>(size));
    NetPacket_WriteWord(bytes.data(), CRC32_Buffer(bytes.data() + 4, static_cast<int64_t>(bytes.size()) - 4));
    const int32_t bufferId = Buffer_Create(static_cast<int32_t>(bytes.size()), buffer_fast, 1);
    if (bufferId < 0) return -1;
    Buffer_GetFromIndex(bufferId)->WriteBlock(buffer_u8, bytes.data(), static_cast<int32_t>(bytes.size()));
    return bufferId;
}

// The buffer's bytes as one datagram to a resolved address; -1 when the buffer, the socket or the address
// is not there, else the bytes sent or a negative result.
int32_t SendToIp(int32_t socketId, uint32_t ip, int32_t port, int32_t bufferId, int32_t size) {
    IBuffer* buffer = Buffer_GetFromIndex(bufferId);
    qxSocket* socket = Socket_Find(socketId);
    if (buffer == nullptr || socket == nullptr || ip == 0) return -1;
    const int32_t count = size < 0 ? buffer->usedSize : size;
    const int32_t result = socket->WriteToIp(ip, port, buffer->data, count);
    return result == 0 ? count : result;
}

void RUDP_QueueResend(int32_t socketId, uint32_t ip, int32_t port, int32_t bufferId, uint32_t packetId) {
    s_pending.push_back(
        RUDP_Pending{packetId, bufferId, Buffer_SerialAt(bufferId), ip, port, socketId, Network_Now()});
}

void RUDP_Pending::Free(std::list<RUDP_Pending>::iterator entry) {
    entry->DestroyBuffer();
    s_pending.erase(entry);
}

RUDP_Peer& FindPeer(int32_t socketId, const char* address, int32_t port) {
    for (RUDP_Peer& peer : s_peers)
        if (peer.Is(socketId, address, port)) return peer;
    RUDP_Peer& peer = s_peers.emplace_back();
    peer.address = address;
    if (!Socket_ResolveAddress(address, &peer.ip)) peer.ip = 0;
    peer.port = port;
    peer.socketId = socketId;
    peer.lastAck = Network_Now();
    return peer;
}

void RUDP_Peer::SendAcks() {
    const int32_t pending = Pending();
    if (pending == 0) return;
    std::vector<uint8_t> ids(static_cast<size_t>(pending) * 4);
    for (int32_t i = 0; i < pending; ++i)
        NetPacket_WriteWord(ids.data() + i * 4, received[(ringStart + i) % kRudpRingSize]);
    const uint32_t packetId = NextPacketId();
    const int32_t bufferId = MakeDatagram(kKindAck, packetId, ids.data(), static_cast<int32_t>(ids.size()));
    if (bufferId >= 0) {
        SendToIp(socketId, ip, port, bufferId, -1);
        RUDP_QueueResend(socketId, ip, port, bufferId, packetId);
    }
    ringStart = ringEnd;
    lastAck = Network_Now();
}

} // namespace

int32_t RUDP_SendDatagram(int32_t socketId, const char* address, int32_t port, int32_t bufferId, int32_t size) {
    if (Buffer_GetFromIndex(bufferId) == nullptr || Socket_Find(socketId) == nullptr) return -1;
    uint32_t ip = 0;
    if (!Socket_ResolveAddress(address, &ip)) return -PlatformSocket_LastError();
    return SendToIp(socketId, ip, port, bufferId, size);
}

int32_t RUDP_SendReliable(qxSocket* socket, const char* address, int32_t port, const void* payload, int32_t size) {
    const uint32_t packetId = NextPacketId();
    const int32_t bufferId = MakeDatagram(kKindReliable, packetId, payload, size);
    if (bufferId < 0) return -1;
    // The one look-up of the destination: the packet's resends go to what it resolved to.
    uint32_t ip = 0;
    const int32_t sent = Socket_ResolveAddress(address, &ip) ? SendToIp(socket->socketId, ip, port, bufferId, -1)
                                                             : -PlatformSocket_LastError();
    RUDP_QueueResend(socket->socketId, ip, port, bufferId, packetId);
    if (sent < 0) return sent;
    return sent > kRudpHeaderSize ? sent - kRudpHeaderSize : -4;
}

bool RUDP_RecordReceived(int32_t socketId, const char* address, int32_t port, uint32_t packetId) {
    RUDP_Peer& peer = FindPeer(socketId, address, port);
    for (uint32_t id : peer.received) {
        if (id == packetId) {
            DebugConsole().Output("Already received packet %d from %s:%d\n", static_cast<int>(packetId), address, port);
            return false;
        }
    }
    peer.received[peer.ringEnd] = packetId;
    peer.ringEnd = static_cast<uint8_t>((peer.ringEnd + 1) % kRudpRingSize);
    // One more id would make the ring look empty: acknowledge the pending ones now.
    if (peer.Pending() >= kRudpRingSize - 1) peer.SendAcks();
    return true;
}

const uint8_t* RUDP_ReceivePacket(int32_t socketId, const uint8_t* datagram, int32_t size, const char* address,
                                  int32_t port, int32_t* payloadSize) {
    switch (RUDP_CheckDatagram(datagram, size)) {
    case kRudpBadCrc:
        DebugConsole().Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", address, port);
        return nullptr;
    case kRudpMalformed:
        DebugConsole().Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", address, port);
        return nullptr;
    case kRudpData: *payloadSize = size - 8; return datagram + 8;
    case kRudpReliable:
        if (!RUDP_RecordReceived(socketId, address, port, NetPacket_ReadWord(datagram + 8))) return nullptr;
        *payloadSize = size - kRudpHeaderSize;
        return datagram + kRudpHeaderSize;
    case kRudpAck: break;
    }
    if (!RUDP_RecordReceived(socketId, address, port, NetPacket_ReadWord(datagram + 8))) return nullptr;
    // A packet sent to a host name is acknowledged from the address the name stands for.
    uint32_t from = 0;
    if (!Socket_ResolveAddress(address, &from)) return nullptr;
    for (int32_t at = kRudpHeaderSize; at + 4 <= size; at += 4) {
        const uint32_t acknowledged = NetPacket_ReadWord(datagram + at);
        for (auto entry = s_pending.begin(); entry != s_pending.end(); ++entry) {
            if (entry->packetId == acknowledged && entry->socketId == socketId && entry->port == port &&
                entry->ip != 0 && entry->ip == from) {
                RUDP_Pending::Free(entry);
                break;
            }
        }
    }
    return nullptr;
}

void RUDP_ProcessTimers() {
    const int64_t now = Network_Now();
    for (RUDP_Peer& peer : s_peers)
        if (now - peer.lastAck > kRudpAckInterval) peer.SendAcks();
    auto entry = s_pending.begin();
    while (entry != s_pending.end() && now - entry->timeSent > kRudpResendInterval) {
        auto next = std::next(entry);
        // A buffer that is no longer the datagram's is not sent: the entry goes (the other buffer stays).
        if (!entry->BufferIsOurs() || SendToIp(entry->socketId, entry->ip, entry->port, entry->bufferId, -1) < 0) {
            RUDP_Pending::Free(entry);
        } else {
            entry->timeSent = now;
            s_pending.splice(s_pending.end(), s_pending, entry);
        }
        entry = next;
    }
}

void RUDP_Reset() {
    for (const RUDP_Pending& pending : s_pending)
        pending.DestroyBuffer();
    s_pending.clear();
    s_peers.clear();
    s_packetIds.SetNext(1);
    s_highestTaken = 0;
}

CIdCounter& RUDP_PacketIds() {
    return s_packetIds;
}

int32_t RUDP_PendingCount() {
    return static_cast<int32_t>(s_pending.size());
}
