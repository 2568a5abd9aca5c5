// Reliable UDP: on sockets that turned it on, network_send_udp sends each payload as a reliable
// datagram {CRC-32 of bytes 4.., kind, packet id, payload} that stays queued and is sent again every
// 3 seconds until the peer acknowledges its id. Received datagrams are checked (CRC, duplicates
// against the last 255 ids of their sender) and acknowledged once a second, in one acknowledgement
// per peer; acknowledgements go early when a peer's ring of pending ids is nearly full, so no pending
// id is overwritten. Kinds: 0 data without acknowledgement, 1 reliable data, 2 acknowledgement.
//
// Acknowledgements are matched to pending packets by socket, port and the resolved address, so a packet
// sent to a host name is freed by the acknowledgement from the address the name stands for.
//
// Main thread under "SocketMutex".
#pragma once

#include "base/numbers/counters.h"

#include <cstdint>

class qxSocket;

constexpr int32_t kRudpHeaderSize = 12;
constexpr int32_t kRudpRingSize = 255;
constexpr int64_t kRudpAckInterval = 1000000;
constexpr int64_t kRudpResendInterval = 3000000;

// What a received datagram is, from its bytes alone.
enum RudpDatagram : int32_t {
    kRudpBadCrc,    // the CRC does not match
    kRudpMalformed, // too short for its kind, or an unknown kind
    kRudpData,      // kind 0: the payload starts at byte 8
    kRudpReliable,  // kind 1: packet id at 8, payload at 12
    kRudpAck,       // kind 2: packet id at 8, acknowledged ids from 12
};
// Checks the length first (8 bytes, 12 for kinds 1 and 2), then the CRC, then the kind.
RudpDatagram RUDP_CheckDatagram(const uint8_t* datagram, int32_t size);

// Sends a payload as a reliable packet from the socket; the payload bytes sent (the datagram less its
// 12-byte head), -4 when 12 or fewer bytes went, or the send's negative result. Queued for resending
// whatever the result.
int32_t RUDP_SendReliable(qxSocket* socket, const char* address, int32_t port, const void* payload, int32_t size);

// Checks a received datagram: where its payload starts (its size in *payloadSize), or null when it
// carries none for the script (dropped, or an acknowledgement).
const uint8_t* RUDP_ReceivePacket(int32_t socketId, const uint8_t* datagram, int32_t size, const char* address,
                                  int32_t port, int32_t* payloadSize);

// False when the id was already received from that peer (address, port and socket together).
bool RUDP_RecordReceived(int32_t socketId, const char* address, int32_t port, uint32_t packetId);

// The timers of one frame: acknowledgements of peers due, then resends due.
void RUDP_ProcessTimers();

// Sends the bytes of a buffer as one datagram from the socket of the table id (size -1: the buffer's
// used size); -1 when the buffer or socket does not exist, else the bytes sent or a negative result.
int32_t RUDP_SendDatagram(int32_t socketId, const char* address, int32_t port, int32_t bufferId, int32_t size);

// Drops every peer and pending entry (at shut-down), and restarts the packet ids at 1.
void RUDP_Reset();
// The counter of packet ids (tests set it).
CIdCounter& RUDP_PacketIds();
// The number of packets waiting for an acknowledgement.
int32_t RUDP_PendingCount();
